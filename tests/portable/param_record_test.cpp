/*
 * Feeds hand-packed bytes to the decoders of single fields, of a whole record and of the real-time
 * parameters. Each input is also cut at every length, which shows exactly where it may end.
 * DecodeWhole does this for a field, while the record tests loop over the lengths themselves,
 * since some shorter records are valid.
 */
#include "apo/portable/param_record.h"

#include <gtest/gtest.h>

#include <set>

#include "apo/portable/real_time_params.h"
#include "tests/portable/packed_bytes.h"

namespace {

using namespace ParamRecordDecoder;
using test::Packed;

// The field, which must take all its bytes and be refused with any fewer.
template <typename T>
T DecodeWhole(bool (*decode)(ByteReader&, T&), const Packed& field) {
  for (size_t length = 0; length < field.size(); ++length) {
    const std::vector<uint8_t> cut = field.First(length);
    ByteReader reader(cut);
    T out{};
    EXPECT_FALSE(decode(reader, out)) << length << " of " << field.size() << " bytes";
  }
  ByteReader reader(field);
  T out{};
  // AtEnd catches a decoder that succeeds but leaves bytes behind, which would shift every field
  // after it.
  EXPECT_TRUE(decode(reader, out) && reader.AtEnd());
  return out;
}

TEST(ParamRecord, EveryFieldDecodesWholeOrNotAtAll) {
  // Any flag byte but 0 means that a value follows, here 9. The value 258 needs two bytes, so it
  // also pins the byte order.
  EXPECT_EQ(DecodeWhole(DecodeOptionalU32x8, Packed().Bytes({0, 0, 0, 0, 0, 0, 0, 9}).Words({258}))[7], 258u);
  // Each flag stands right before its own value: 1, 0 is false, 1, 5 is true, and the six zeros
  // are absent entries.
  EXPECT_EQ(DecodeWhole(DecodeOptionalBoolx8, Packed().Bytes({1, 0, 1, 5, 0, 0, 0, 0, 0, 0})),
            (std::array<std::optional<bool>, 8>{false, true}));
  EXPECT_EQ(DecodeWhole(DecodeOptionalU32Array, Packed().Bytes({1}).Words({1, 1, 2, 3, 4, 5, 6}))->at(0)[5],
            6u);
  EXPECT_EQ(DecodeWhole(DecodeLengthPrefixedBytes, Packed().Words({2}).Bytes({8, 9})), (ParamBytes{8, 9}));
  EXPECT_EQ(DecodeWhole(DecodeParamSubRecordA, Packed().Bytes({1}).Words({4, 5}))->at(1), 5u);
  EXPECT_EQ(DecodeWhole(DecodeParamSubRecordB, Packed().Words({1, 2, 3, 4, 5, 6, 7, 8}))[7], 8u);

  // The leading 2 counts the first array, 10 and 20, and also sets the length of each row: the
  // tenth flag is followed by two values with no count of their own.
  const Packed rows = Packed().Words({2, 10, 20}).Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}).Words({30, 40});
  for (auto* decode : {DecodeParamSubRecordC, DecodeParamSubRecordE}) {
    EXPECT_EQ(DecodeWhole(decode, rows).rows[9], (ParamValues{30, 40}));
  }
  const Packed triples = Packed().Words({2, 1, 2, 3}).Bytes({0}).Words({4, 5, 6}).Bytes({2});
  const FlaggedTriple last = DecodeWhole(DecodeParamSubRecordF, triples).at(1);
  EXPECT_TRUE(last.flag && last.values[0] == 4);
}

TEST(ParamRecord, TheDualArrayStopsAChainThatHasFailed) {
  // The plus turns the lambda into the function pointer from which DecodeWhole deduces T.
  const auto decode = +[](ByteReader& reader, std::optional<DualU32Array>& out) {
    bool failed = false, ok = true;
    // This call must also leave the reader where it was, or the next one would not find the
    // field's first byte.
    EXPECT_FALSE(DecodeOptionalDualU32Array(reader, out, failed));
    DecodeOptionalDualU32Array(reader, out, ok);
    return ok;
  };
  EXPECT_EQ(DecodeWhole(decode, Packed().Bytes({1}).Words({2, 1, 2, 3, 4}))->second, (ParamValues{3, 4}));
}

TEST(ParamRecord, Record1MayEndBetweenItsLastFieldsOrInsideASecondString) {
  Packed record = Packed().Bytes({1, 1, 0, 1}).Words({77}).Bytes({1}).Words({1, 5});
  std::set<size_t> ends = {record.size()};
  // These calls append to the record itself, so each size is a longer valid end. This one is valid
  // although its last word announces a byte that is not there yet.
  ends.insert(record.Bytes({1}).Words({1, 6, 1}).size());
  ends.insert(record.Bytes({61}).size());
  ends.insert(record.Bytes({1}).Words({1, 1}).Bytes({71}).size());
  ends.insert(record.Bytes({72}).size());
  ends.insert(record.Bytes({1, 0}).size());

  ParamRecord1 out;
  for (size_t length = 0; length <= record.size(); ++length) {
    EXPECT_EQ(DecodeParamRecord1(record.First(length), out) == DecodeResult::kValid, ends.contains(length))
        << length;
  }
  // The loop's last pass decoded the full record, so out holds all the fields here.
  EXPECT_TRUE(out.firstSwitch == true && !out.secondSwitch && out.value == 77u && out.lastSwitch == false);
  EXPECT_EQ(out.table, ParamValues{5});
  EXPECT_EQ(out.tableWithBytes->bytes, ParamBytes{61});
  EXPECT_EQ(out.blobs->second, ParamBytes{72});

  // All the words are present for both counts, so only the limit of 32768 can refuse the larger.
  for (int32_t count : {32768, 32769}) {
    Packed large = Packed().Bytes({0, 0, 0, 1}).Words({count});
    large.resize(large.size() + 4 * count);
    EXPECT_EQ(DecodeParamRecord1(large, out) == DecodeResult::kValid, count == 32768);
  }
}

TEST(RealTimeParams, AreAbsentOrExactlySixValues) {
  // The flag, the count and six words make 1 + 4 + 24 = 29 bytes; the 99 behind them may be there,
  // whole or cut, without harm.
  const Packed payload = Packed().Bytes({2}).Words({6, -30, 0, 600, 30, 1, 601, 99});
  RealTimeParamsData out;
  for (size_t length = 0; length <= payload.size(); ++length) {
    EXPECT_EQ(DecodeRealTimeParams(payload.First(length), out) == DecodeResult::kValid, length >= 29)
        << length;
  }
  EXPECT_TRUE(out.present && out.coordinates[0] == -30 && out.coordinates[5] == 601);

  // Seven words follow either count, so it is the count that is refused and not a lack of bytes.
  for (int32_t count : {5, 7}) {
    EXPECT_EQ(DecodeRealTimeParams(Packed().Bytes({1}).Words({count, 1, 2, 3, 4, 5, 6, 7}), out),
              DecodeResult::kInvalid);
  }
  EXPECT_EQ(DecodeRealTimeParams(Packed().Bytes({0}), out), DecodeResult::kValid);
  EXPECT_FALSE(out.present);
}

}  // namespace
