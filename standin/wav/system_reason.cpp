#include "standin/wav/system_reason.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace standin {

#ifdef _WIN32

std::string LastSystemReason() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide(text, length);
  LocalFree(text);
  for (wchar_t& letter : wide) {
    if (letter == L'\r' || letter == L'\n') letter = L' ';
  }
  wide.erase(wide.find_last_not_of(L' ') + 1);
  if (wide.empty()) return "system error " + std::to_string(code);
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                      static_cast<int>(utf8.size()), nullptr, nullptr);
  return utf8;
}

std::string NameTakenInstead(const std::filesystem::path& path) {
  const std::filesystem::path given = path.filename();
  if (given.empty() || given == "." || given == "..") return "";
  std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  const std::filesystem::path taken = std::filesystem::path(full).filename();
  if (full.empty() || taken == given) return "";
  const std::u8string text = taken.u8string();
  return {text.begin(), text.end()};
}

std::string WhyItCannotBeRead(const std::filesystem::path& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastSystemReason();
  CloseHandle(file);
  return "it is not a file that can be read";
}

#else

std::string LastSystemReason() { return std::strerror(errno); }

std::string NameTakenInstead(const std::filesystem::path&) { return ""; }

std::string WhyItCannotBeRead(const std::filesystem::path& path) {
  const int file = open(path.c_str(), O_RDONLY);
  if (file < 0) return LastSystemReason();
  close(file);
  return "it is not a file that can be read";
}

#endif

}  // namespace standin
