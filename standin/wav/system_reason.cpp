#include "standin/wav/system_reason.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "standin/wav/wav_format.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace standin {
namespace {

// Of Windows (in UTF-16 units) and of the file systems of Linux (in bytes) alike.
constexpr size_t kLongestName = 255;

std::string TooLong(size_t length, const char* unit, const char* folder) {
  if (length <= kLongestName) return "";
  return "the name is " + std::to_string(length) + " " + unit + " long, and " + folder + " takes " +
         std::to_string(kLongestName) + " at most";
}

std::string FolderReason(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error) ? "it is a folder, not a file" : "";
}

}  // namespace

#ifdef _WIN32

namespace {

using UnixNameFunction = char*(const wchar_t*);

// Under Wine, the function that gives the name of Linux for a name of Windows, found exactly or else in any
// spelling, folder by folder, with the last name as given if there is none; Windows has none.
UnixNameFunction* UnixNames() {
  static UnixNameFunction* const function = [] {
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    return reinterpret_cast<UnixNameFunction*>(reinterpret_cast<void (*)()>(address));
  }();
  return function;
}

std::wstring FullName(const std::filesystem::path& path) {
  std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  return full;
}

// The names of the folders and the file of `full`, under Wine as the folders of Linux hold them, or nothing.
std::vector<std::string> HeldNames(const std::wstring& full) {
  UnixNameFunction* const unixNames = UnixNames();
  char* const unixName = unixNames ? unixNames(full.c_str()) : nullptr;
  if (!unixName) return {};
  std::vector<std::string> names;
  for (std::string_view rest = unixName; !rest.empty();) {
    const size_t slash = rest.find('/');
    if (slash != 0) names.emplace_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
  }
  HeapFree(GetProcessHeap(), 0, unixName);
  return names;
}

// A name of `full` that a folder holds only in another spelling: the spelling that it holds.
std::string OtherSpelling(const std::wstring& full, const std::filesystem::path& path) {
  const std::vector<std::string> held = HeldNames(full);
  std::vector<std::string> given;
  for (const std::filesystem::path& name : std::filesystem::path(full).relative_path()) {
    if (!name.empty()) given.push_back(PathText(name));
  }
  // The Unix name begins with the folder of the drive, which has names of its own.
  for (size_t back = 1; back <= std::min(held.size(), given.size()); ++back) {
    const std::string& there = held[held.size() - back];
    if (there == given[given.size() - back]) continue;
    std::error_code error;
    const bool folder = back > 1 || std::filesystem::is_directory(path, error);
    return "the folder holds " + there + ", which Windows takes for the same " + (folder ? "folder" : "file");
  }
  return "";
}

}  // namespace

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

std::string WhyTheNameIsTooLong(const std::filesystem::path& name) {
  if (UnixNames()) return TooLong(name.u8string().size(), "bytes", "a folder of Linux");
  return TooLong(name.native().size(), "UTF-16 units", "Windows");
}

std::string WhyTheNameCannotBeUsed(const std::filesystem::path& path, NameUse use) {
  const std::filesystem::path given = path.filename();
  if (given.empty() || given == "." || given == "..") return FolderReason(path);
  const std::wstring full = FullName(path);
  if (full.empty()) return "";
  // What Windows opens for a device's name, in any folder and with any extension.
  constexpr std::wstring_view kDevices = L"\\\\.\\";
  if (full.starts_with(kDevices) && full.find(L'\\', kDevices.size()) == std::wstring::npos) {
    return "Windows takes this name for the device " + PathText(full.substr(kDevices.size())) +
           ", not for a file";
  }
  if (const std::filesystem::path taken = std::filesystem::path(full).filename(); taken != given) {
    return "Windows takes this name for \"" + PathText(taken) + "\", and would " +
           (use == NameUse::kRead ? "read that in its place" : "write the file under that name");
  }
  if (UnixNames() && path.native().find(L'\uFFFD') != std::wstring::npos) {
    return "Wine hands the program U+FFFD for bytes of the name that are not UTF-8, so the name given is not "
           "known";
  }
  if (std::string reason = WhyTheNameIsTooLong(given); !reason.empty()) return reason;
  if (std::string reason = OtherSpelling(full, path); !reason.empty()) return reason;
  return FolderReason(path);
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

std::string WhyTheNameIsTooLong(const std::filesystem::path& name) {
  return TooLong(name.native().size(), "bytes", "a folder");
}

std::string WhyTheNameCannotBeUsed(const std::filesystem::path& path, NameUse) {
  if (std::string reason = WhyTheNameIsTooLong(path.filename()); !reason.empty()) return reason;
  return FolderReason(path);
}

std::string WhyItCannotBeRead(const std::filesystem::path& path) {
  const int file = open(path.c_str(), O_RDONLY);
  if (file < 0) return LastSystemReason();
  close(file);
  return "it is not a file that can be read";
}

#endif

}  // namespace standin
