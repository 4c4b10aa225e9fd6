#include "apo/portable/param_record.h"

#include <algorithm>

namespace ParamRecordDecoder {
namespace {

template <typename T, typename DecodeContent>
bool DecodeOptional(ByteReader& reader, std::optional<T>& out, DecodeContent decode) {
  out.reset();
  bool present = false;
  return reader.Read(present) && (!present || decode(reader, out.emplace()));
}

constexpr auto kValue = [](ByteReader& reader, auto& value) { return reader.Read(value); };
constexpr auto kArray = [](ByteReader& reader, auto& array) {
  return reader.ReadArray(array, kMaxParamValues);
};

bool ReadByteCount(ByteReader& reader, uint32_t& count) {
  return reader.Read(count) && count <= kMaxParamBytes;
}

void ReadIfWhole(ByteReader& reader, uint32_t count, ParamBytes& out) {
  if (!reader.ReadValues(count, out)) out.clear();
}

}  // namespace

bool DecodeOptionalU32(ByteReader& reader, std::optional<uint32_t>& out) {
  return DecodeOptional(reader, out, kValue);
}

bool DecodeOptionalBool(ByteReader& reader, std::optional<bool>& out) {
  return DecodeOptional(reader, out, kValue);
}

bool DecodeOptionalU32x8(ByteReader& reader, std::array<std::optional<uint32_t>, 8>& out) {
  return std::ranges::all_of(out, [&](auto& field) { return DecodeOptionalU32(reader, field); });
}

bool DecodeOptionalBoolx8(ByteReader& reader, std::array<std::optional<bool>, 8>& out) {
  return std::ranges::all_of(out, [&](auto& field) { return DecodeOptionalBool(reader, field); });
}

bool DecodeOptionalU32Array(ByteReader& reader, std::optional<std::vector<std::array<uint32_t, 6>>>& out) {
  return DecodeOptional(reader, out, kArray);
}

bool DecodeOptionalDualU32Array(ByteReader& reader, std::optional<DualU32Array>& out, bool& ok) {
  ok = ok && DecodeOptional(reader, out, [](ByteReader& content, DualU32Array& arrays) {
         return kArray(content, arrays.first) && content.ReadValues(arrays.first.size(), arrays.second);
       });
  return ok;
}

bool DecodeOptionalBlobPair(ByteReader& reader, std::optional<BlobPair>& out) {
  return DecodeOptional(reader, out, DecodeParamSubRecordD);
}

bool DecodeLengthPrefixedBytes(ByteReader& reader, ParamBytes& out) {
  return reader.ReadArray(out, kMaxParamBytes);
}

bool DecodeParamSubRecordA(ByteReader& reader, std::optional<std::array<uint32_t, 2>>& out) {
  return DecodeOptional(reader, out, kValue);
}

bool DecodeParamSubRecordB(ByteReader& reader, std::array<uint32_t, 8>& out) { return reader.Read(out); }

bool DecodeParamSubRecordC(ByteReader& reader, ValueRows& out) {
  const auto decodeRow = [&](ByteReader& content, ParamValues& row) {
    return content.ReadValues(out.values.size(), row);
  };
  return kArray(reader, out.values) &&
         std::ranges::all_of(out.rows, [&](auto& row) { return DecodeOptional(reader, row, decodeRow); });
}

bool DecodeParamSubRecordD(ByteReader& reader, BlobPair& out) {
  uint32_t first = 0, second = 0;
  if (!ReadByteCount(reader, first) || !ReadByteCount(reader, second) ||
      !reader.ReadValues(first, out.first)) {
    return false;
  }
  ReadIfWhole(reader, second, out.second);
  return true;
}

bool DecodeParamSubRecordE(ByteReader& reader, ValueRows& out) { return DecodeParamSubRecordC(reader, out); }

bool DecodeParamSubRecordF(ByteReader& reader, std::vector<FlaggedTriple>& out) {
  uint32_t count = 0;
  if (!reader.Read(count) || count > kMaxParamValues) return false;
  out.clear();
  while (out.size() < count) {
    FlaggedTriple& entry = out.emplace_back();
    if (!reader.Read(entry.values) || !reader.Read(entry.flag)) return false;
  }
  return true;
}

bool DecodeParamSubRecordG(ByteReader& reader, TableWithBytes& out) {
  uint32_t length = 0;
  if (!kArray(reader, out.table) || !ReadByteCount(reader, length)) return false;
  ReadIfWhole(reader, length, out.bytes);
  return true;
}

DecodeResult DecodeParamRecord1(std::span<const uint8_t> data, ParamRecord1& out) {
  out = {};
  ByteReader reader(data);
  const bool valid = DecodeOptionalBool(reader, out.firstSwitch) &&
                     DecodeOptionalBool(reader, out.secondSwitch) && DecodeOptionalU32(reader, out.value) &&
                     DecodeOptional(reader, out.table, kArray) &&
                     (reader.AtEnd() || DecodeOptional(reader, out.tableWithBytes, DecodeParamSubRecordG)) &&
                     (reader.AtEnd() || DecodeOptionalBlobPair(reader, out.blobs)) &&
                     (reader.AtEnd() || DecodeOptionalBool(reader, out.lastSwitch));
  return valid ? DecodeResult::kValid : DecodeResult::kInvalid;
}

}  // namespace ParamRecordDecoder
