/*
 * Formats wide text in two passes, one to measure and one to print, after making string
 * conversions portable. Array formatting builds its conversion with the same printer, while GUIDs
 * and system errors get their text from Windows.
 */
#include "utils/format.h"

#include <objbase.h>

#include <cstdarg>
#include <cstdio>
#include <map>

#include "utils/owners.h"

namespace {

// C libraries disagree on what "%s" means in a wide format; "%ls" is wide text to all of them.
std::wstring WithWideStrings(std::wstring format) {
  for (size_t at = format.find(L'%'); at != std::wstring::npos; at = format.find(L'%', at + 1)) {
    // Skips flags, width and precision, so "%-8s" becomes "%-8ls". For "%%" it stops at the second
    // sign, and the search resumes behind it.
    at = format.find_first_not_of(L"-+ #.0123456789", at + 1);
    if (at == std::wstring::npos) break;
    if (format[at] == L's') format.insert(at, 1, L'l');
  }
  return format;
}

const wchar_t* BaseLetter(int32_t base) {
  static const std::map<int32_t, const wchar_t*> base_letter_map = {
      {kDecimal, L"d"}, {kOctal, L"o"}, {kHexadecimal, L"x"}};
  return base_letter_map.at(base);
}

}  // namespace

std::wstring format_detail::Print(const wchar_t* format, ...) {
  const std::wstring portable = WithWideStrings(format);
  va_list arguments;
  va_start(arguments, format);
  const int length = _vscwprintf(portable.c_str(), arguments);
  va_end(arguments);
  if (length <= 0) return {};

  std::wstring text(static_cast<size_t>(length), L'\0');
  // Measuring used up the arguments, so they are started afresh.
  va_start(arguments, format);
  // The extra character is the string's own terminator.
  _vsnwprintf(text.data(), text.size() + 1, portable.c_str(), arguments);
  va_end(arguments);
  return text;
}

std::wstring FormatArray(const int32_t* data, size_t count, int32_t base, std::wstring_view prefix,
                         std::wstring_view separator, int32_t width) {
  if (!data || count == 0) return L"NULL";
  // Width 4 and kHexadecimal give "%4x".
  const std::wstring conversion = FormatWString(L"%%%d%s", width, BaseLetter(base));
  std::wstring text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += prefix;
    text += FormatWString(conversion.c_str(), data[i]);
  }
  return text;
}

std::wstring GuidToString(const GUID& guid) {
  // 32 digits, 4 hyphens, 2 braces and the terminator.
  constexpr int kCapacity = 39;
  wchar_t text[kCapacity] = {};
  StringFromGUID2(guid, text, kCapacity);
  return text;
}

std::wstring ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address in `text`, hence the cast.
  // IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are supplied.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const LocalPtr<wchar_t> owner(text);
  return length ? std::wstring(text, length) : std::wstring();
}
