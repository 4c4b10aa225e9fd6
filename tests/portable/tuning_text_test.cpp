/*
 * Parses lists of quoted Base64 entries into fixed slots, from plain text, from a blob with a
 * header and from words that carry two bytes each. The fixture owns the slots' memory, and each
 * parse puts its pieces there. The last test reads a list of integers from a file.
 */
#include "apo/portable/tuning_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "tests/portable/packed_bytes.h"

namespace {

using Texts = std::vector<std::string>;

class TuningText : public testing::Test {
 protected:
  Texts Pieces() const {
    Texts texts;
    for (uint32_t i = 0; i < pieces.count; ++i) {
      texts.emplace_back(static_cast<const char*>(pieces.pieces[i]), pieces.sizes[i]);
    }
    return texts;
  }

  // Must stay declared before pieces, whose initializer takes its address.
  std::vector<uint8_t> memory = std::vector<uint8_t>(TuningPieces::kSlots * TuningPieces::kSlotBytes);
  TuningPieces pieces{memory.data()};
};

TEST_F(TuningText, DecodesItsEntries) {
  // Line breaks and spaces within an entry are skipped, and the padding may be left out.
  const std::string text = "{\"Zm9v\r\n YmFy\",\"Zm9vYg==\",\"Zm8\"}";
  ASSERT_TRUE(ParseTuningText(text + "\r\n,\"", pieces));
  EXPECT_EQ(Pieces(), (Texts{"foobar", "foob", "fo"}));
  EXPECT_EQ(GetTuningTextInfo(text, 0), 3);
  EXPECT_EQ(GetTuningTextInfo("\"Zm8\"}", 1), 5);

  for (size_t length = 0; length < text.size(); ++length) {
    // A copy of just this length has no terminator or closing brace behind it to be found by
    // mistake.
    const std::vector<char> cut(text.begin(), text.begin() + length);
    EXPECT_FALSE(ParseTuningText({cut.data(), length}, pieces)) << length;
  }
}

TEST_F(TuningText, RefusesWhatIsMalformedOrTooLarge) {
  // "Zh" and "Zm9" have bits set beyond their last whole byte, where "Zg" and "Zm8" have zeros;
  // "Zm9vY" has a lone character left over.
  for (const char* text : {R"({})", R"( {"Zm9v"})", R"({,"Zm9v"})", R"({"Zm9v", "Zm9v"})", R"({"Zm9v",})",
                           R"({"Zm}v"})", "{\"Zm9\xE9\"}", R"({"Zm9vY"})", R"({"Zh"})", R"({"Zm9"})",
                           R"({"=="})", R"({"AA","AA","AA","AA"})"}) {
    EXPECT_FALSE(ParseTuningText(text, pieces)) << text;
  }
  // 87380 characters give 65535 bytes. "AA==" adds the last one that fits, "AAA=" one too many.
  const std::string almostFull = R"({"","",")" + std::string(65535 / 3 * 4, 'A');
  EXPECT_TRUE(ParseTuningText(almostFull + R"(AA=="})", pieces));
  EXPECT_EQ(pieces.sizes[2], 65536u);
  EXPECT_FALSE(ParseTuningText(almostFull + R"(AAA="})", pieces));
}

TEST_F(TuningText, ComesInABlobOrAsWordsToo) {
  const test::Packed blob = test::Packed().Words({6, -1}).Bytes({'{', '"', 'Z', 'g', '"', '}'});
  EXPECT_EQ(ParseTuningBlob(blob, pieces), TuningResult::kOk);
  EXPECT_EQ(Pieces(), Texts{"f"});
  EXPECT_EQ(ParseTuningBlob(blob.First(13), pieces), TuningResult::kInvalid);
  // The four bytes announced are there, so the blob is whole, but they are no list: kFailed, not
  // kInvalid.
  EXPECT_EQ(ParseTuningBlob(test::Packed().Words({4, 0, 0}), pieces), TuningResult::kFailed);

  // The first word counts those to use, and each gives its low 16 bits, low byte first: 0x6261 is
  // "ab". Skipping one keeps the count at 2, so a further word is needed.
  const std::vector<uint32_t> words = {2, 0x6261, 0xFFFF6463, 0x6665};
  EXPECT_EQ(ConvertTuningWords(words, pieces), TuningResult::kOk);
  EXPECT_EQ(Pieces(), Texts{"abcd"});
  EXPECT_EQ(ConvertTuningWordsSkipFirst(words, pieces), TuningResult::kOk);
  EXPECT_EQ(Pieces(), Texts{"cdef"});
  EXPECT_EQ(ConvertTuningWordsSkipFirst(std::span(words).first(3), pieces), TuningResult::kInvalid);
  // 32769 words would make 65538 bytes, over the 65536 of a slot.
  EXPECT_EQ(ConvertTuningWords(std::vector<uint32_t>(32770, 32769), pieces), TuningResult::kNeedsMoreMemory);
}

TEST(IntListFile, IsReadUpToTheFirstThingThatIsNoNumber) {
  const std::string path = testing::TempDir() + "int_list_" + std::to_string(std::random_device()());
  std::ofstream(path) << "{1, 22 ,\n4294967295} x 4\n";
  std::vector<uint32_t> values = {9};
  // False means success here; the missing file below gives true.
  EXPECT_FALSE(ReadIntListFile(path, &values));
  EXPECT_EQ(values, (std::vector<uint32_t>{1, 22, UINT32_MAX}));
  std::filesystem::remove(path);
  EXPECT_TRUE(ReadIntListFile(path, &values));
}

}  // namespace
