/*
 * Checks the decoders of counted word arrays and the lookup of mix matrices. The records are cut
 * at every length: a cut one still gives the fields that were whole, takes defaults for the
 * others, and reports in length where the last whole field ended. The matrices are checked by
 * their sums and signal sides, not value by value.
 */
#include "apo/portable/property_records.h"

#include <gtest/gtest.h>

#include "apo/portable/mix_matrix_table.h"
#include "tests/portable/packed_bytes.h"

namespace {

using test::Packed;

TEST(PropertyRecords, ABandRecordIsCompleteOnlyWithAllItsArrays) {
  // Two bands, then three arrays, each behind its own count. The empty one and the one longer than
  // the band count still cover all bands.
  const Packed blob = Packed().Words({2, 2, 100, 1000, 0, 3, -16, 32, 99});
  const BandRecord record = DecodeBandRecord(blob, 3);
  EXPECT_TRUE(record.complete && record.CoversAllBands());
  EXPECT_EQ(record.arrays, (std::vector<WordArray>{{100, 1000}, {}, {-16, 32, 99}}));
  EXPECT_EQ(record.Signed(1), nullptr);
  EXPECT_EQ(record.length, blob.size());
  // A word after the last array is no part of the record.
  EXPECT_EQ(DecodeBandRecord(Packed().Words({1, 1, 100, 1, 5, 7}), 2).length, 5 * sizeof(int32_t));

  for (size_t length = 0; length < blob.size(); ++length) {
    // The 20 stands in for the band count while its word is cut. An array is taken whole or not at
    // all: the first ends at byte 16, and the empty second one at 20.
    const BandRecord cut = DecodeBandRecord(blob.First(length), 3, 20);
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.bandCount, length < 4 ? 20u : 2u);
    EXPECT_EQ(cut.arrays[0].size(), length < 16 ? 0u : 2u);
    EXPECT_EQ(cut.length, length < 4 ? 0u : length < 16 ? 4u : length < 20 ? 16u : 20u);
  }
  // Two values for three bands are neither none nor enough.
  EXPECT_FALSE(DecodeBandRecord(Packed().Words({3, 3, 100, 200, 300, 2, 5, 5}), 2).CoversAllBands());
}

TEST(PropertyRecords, CountsThatAreNegativeOrWrapRoundDoNotFit) {
  // In 32 bits, 0x40000000 * 4 wraps to 0 and 0x40000001 * 4 to 4, just the four bytes that are
  // there, so a wrapped size would seem to fit.
  for (int32_t count : {2, -1, INT32_MIN, 0x40000000, 0x40000001}) {
    EXPECT_FALSE(DecodeArrayRecord(Packed().Words({count, 7}))) << count;
  }
  EXPECT_EQ(DecodeArrayRecord(Packed().Words({1, 7, 8})), WordArray{7});
}

TEST(PropertyRecords, ACutOutputModeRecordKeepsTheWordsThatItHas) {
  const Packed blob = Packed().Words({3, 1, 2, 16384, 8192});
  EXPECT_EQ(DecodeOutputModeRecord(blob).matrix, (WordArray{16384, 8192}));
  for (size_t length = 0; length <= blob.size(); ++length) {
    const OutputModeRecord record = DecodeOutputModeRecord(blob.First(length));
    EXPECT_EQ(record.mode, length < 4 ? 1u : 3u);
    EXPECT_EQ(record.channels, length < 8 ? 2u : 1u);
    EXPECT_EQ(record.complete, length == blob.size());
    // The matrix needs its count and both words, so between 8 and 19 bytes only mode and channels
    // are kept.
    EXPECT_EQ(record.matrix.empty(), !record.complete);
    EXPECT_EQ(record.length, length < 4 ? 0u : length < 8 ? 4u : record.complete ? 20u : 8u);
  }
}

// Each matrix is judged by what its outputs sum to, and by staying on the side that a channel comes from.
TEST(MixMatrixTable, GivesAModeAndRowsForEveryLayout) {
  // A mode may be replaced by another for the layout, as 15 on five channels becomes 1. No rows
  // means that no matrix is given.
  const struct {
    uint32_t given, channels, mode, rows;
    WordArray sums;  // for the left output of each pair
  } cases[] = {
      {15, 1, 0, 0},
      {8, 2, 1, 0},
      {11, 2, 11, 8, {68927}},
      {15, 2, 15, 12, {101695}},
      {1, 4, 3, 6, {36159, 16384}},
      {11, 4, 11, 8, {52543, 16384}},
      {15, 4, 15, 12, {78642, 55705}},
      {1, 6, 3, 0},
      {10, 6, 10, 8, {36159, 16384, 16384}},
      {15, 6, 15, 12, {27967, 16384, 27967}},
      {1, 8, 5, 0},
      {10, 8, 11, 0},
      {15, 8, 15, 12, {27967, 16384, 16384, 23166}},
      {15, 5, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.given << " on " << c.channels);
    const int32_t* matrix = nullptr;
    EXPECT_EQ(GetMixMatrixTable(c.given, c.channels, &matrix), c.mode);
    ASSERT_EQ(matrix != nullptr, c.rows > 0);
    for (uint32_t output = 0; matrix && output < c.channels; ++output) {
      int32_t sum = 0;
      for (uint32_t row = 0; row < c.rows; ++row) {
        const int32_t gain = matrix[row * c.channels + output];
        sum += gain;
        // Even rows may reach only even outputs and odd rows only odd ones; rows 2 and 3 may reach
        // both sides.
        EXPECT_TRUE(gain == 0 || row == 2 || row == 3 || row % 2 == output % 2);
      }
      EXPECT_EQ(sum, c.sums[output / 2]);
    }
  }
}

}  // namespace
