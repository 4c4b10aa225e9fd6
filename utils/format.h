// Printf-style formatting into wide strings, and the texts of the values that log records show.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace format_detail {

inline const wchar_t* Argument(const std::wstring& text) { return text.c_str(); }
inline const wchar_t* Argument(const wchar_t* text) { return text ? text : L"(null)"; }

template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> int32_t Argument(T value) {
  return static_cast<int32_t>(value);
}

std::wstring Print(const wchar_t* format, ...);

}  // namespace format_detail

// "%s" takes a std::wstring or a pointer to wide text. Every integer, bool and enum is passed as its low
// 32 bits. A format that the C library refuses gives an empty text.
template <typename... Args>
std::wstring FormatWString(const wchar_t* format, const Args&... args) {
  return format_detail::Print(format, format_detail::Argument(args)...);
}

// Number bases for FormatArray.
inline constexpr int32_t kDecimal = 0x200;
inline constexpr int32_t kOctal = 0x400;
inline constexpr int32_t kHexadecimal = 0x800;

// The values, each behind `prefix` and right-aligned in `width` characters; "NULL" if there are none.
// Throws std::out_of_range for an unknown base.
std::wstring FormatArray(const int32_t* data, size_t count, int32_t base = kDecimal,
                         std::wstring_view prefix = L"", std::wstring_view separator = L", ",
                         int32_t width = 0);

// The registry form: braces and upper-case digits.
std::wstring GuidToString(const GUID& guid);

// The system's message for an error, with its line end; empty if there is none.
std::wstring ErrorText(DWORD code);
inline std::wstring ErrorText(HRESULT result) { return ErrorText(static_cast<DWORD>(result)); }
