/*
 * Checks the string helpers on the inputs where a simple loop would go wrong.
 */
#include "utils/portable/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(Strings, CompareReplaceAndConvert) {
  EXPECT_TRUE(EqualsIgnoreCase(L"Velmar", L"vELMAR"));
  EXPECT_FALSE(EqualsIgnoreCase(L"Velmar", L"Velma"));

  std::wstring text = L"a-b--";
  // The replacement contains the pattern, so the search must go on behind what it inserted.
  ReplaceAll(text, L"-", L"--");
  EXPECT_EQ(text, L"a--b----");

  // The view ends before the bar, with no terminator there.
  EXPECT_EQ(NarrowToWide(std::string_view("left|right", 4)), L"left");
  EXPECT_EQ(WideToNarrow(L"right"), "right");
}

TEST(Strings, Base64EndsAtTheFirstForeignCharacter) {
  EXPECT_EQ(Base64ToBytes("+/9h0Q==AAAA"), (std::vector<uint8_t>{0xFB, 0xFF, 0x61, 0xD1}));
  EXPECT_EQ(Base64ToBytes("AQID BAUG"), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
