// Small helpers for texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b);

// A replacement is never searched again. An empty `from` matches nothing.
void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to);

// The six bits that a character of the standard base64 alphabet stands for; -1 for any other.
int Base64Digit(char character);

// Decodes up to the first character outside the alphabet, be it padding or white space.
std::vector<uint8_t> Base64ToBytes(std::string_view text);

// Both convert in the user's default locale, to which they switch the whole process. A text that the
// locale cannot express gives an empty result.
std::wstring NarrowToWide(std::string_view text);
std::string WideToNarrow(std::wstring_view text);
