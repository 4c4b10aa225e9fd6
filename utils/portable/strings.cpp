#include "utils/portable/strings.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cwctype>

namespace {

// `convert` is mbstowcs or wcstombs.
template <typename To, typename From>
std::basic_string<To> ConvertInUserLocale(std::basic_string_view<From> text,
                                          size_t (*convert)(To*, const From*, size_t)) {
  std::setlocale(LC_CTYPE, "");
  const std::basic_string<From> terminated(text);
  const size_t length = convert(nullptr, terminated.c_str(), 0);
  if (length == static_cast<size_t>(-1)) return {};
  std::basic_string<To> result(length, To{});
  convert(result.data(), terminated.c_str(), length);
  return result;
}

}  // namespace

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b) {
  return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

int Base64Digit(char character) {
  if (character >= 'A' && character <= 'Z') return character - 'A';
  if (character >= 'a' && character <= 'z') return character - 'a' + 26;
  if (character >= '0' && character <= '9') return character - '0' + 52;
  return character == '+' ? 62 : character == '/' ? 63 : -1;
}

std::vector<uint8_t> Base64ToBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int bitCount = 0;
  for (char character : text) {
    const int digit = Base64Digit(character);
    if (digit < 0) break;
    bits = bits << 6 | static_cast<uint32_t>(digit);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> bitCount));
    }
  }
  return bytes;
}

std::wstring NarrowToWide(std::string_view text) { return ConvertInUserLocale(text, std::mbstowcs); }

std::string WideToNarrow(std::wstring_view text) { return ConvertInUserLocale(text, std::wcstombs); }
