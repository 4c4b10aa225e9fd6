// The packed format of parameter records that other processes send.
//
// Values are little-endian and unaligned, and fields have a fixed order and no tags. A boolean is one byte.
// An optional field is a presence byte and then, unless that is 0, its content. An array or a byte string is
// a 32-bit count and its elements.
//
// A field decoder is false if the input ends inside its field or a count exceeds its capacity; the reader's
// position and `out` then mean nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "apo/portable/byte_reader.h"

enum class DecodeResult : uint32_t { kValid = 0, kInvalid = 4 };

namespace ParamRecordDecoder {

inline constexpr uint32_t kMaxParamValues = 32768;  // elements of an array
inline constexpr uint32_t kMaxParamBytes = 65536;   // of a byte string

using ParamValues = std::vector<uint32_t>;
using ParamBytes = std::vector<uint8_t>;

// One count serves both arrays.
struct DualU32Array {
  ParamValues first;
  ParamValues second;
};

// Both lengths, then both strings. A second string that is cut off stays unread and empty.
struct BlobPair {
  ParamBytes first;
  ParamBytes second;
};

// An array, then ten optional rows of as many values.
struct ValueRows {
  ParamValues values;
  std::array<std::optional<ParamValues>, 10> rows;
};

struct FlaggedTriple {
  std::array<uint32_t, 3> values = {};
  bool flag = false;
};

// An array, then a byte string. If that is cut off it stays unread and empty.
struct TableWithBytes {
  ParamValues table;
  ParamBytes bytes;
};

bool DecodeOptionalU32(ByteReader& reader, std::optional<uint32_t>& out);
bool DecodeOptionalBool(ByteReader& reader, std::optional<bool>& out);
bool DecodeOptionalU32x8(ByteReader& reader, std::array<std::optional<uint32_t>, 8>& out);
bool DecodeOptionalBoolx8(ByteReader& reader, std::array<std::optional<bool>, 8>& out);
bool DecodeOptionalU32Array(ByteReader& reader, std::optional<std::vector<std::array<uint32_t, 6>>>& out);
// For a chain of fields: does nothing if `ok` is false already, and leaves its result there.
bool DecodeOptionalDualU32Array(ByteReader& reader, std::optional<DualU32Array>& out, bool& ok);
bool DecodeOptionalBlobPair(ByteReader& reader, std::optional<BlobPair>& out);
bool DecodeLengthPrefixedBytes(ByteReader& reader, ParamBytes& out);

bool DecodeParamSubRecordA(ByteReader& reader, std::optional<std::array<uint32_t, 2>>& out);
bool DecodeParamSubRecordB(ByteReader& reader, std::array<uint32_t, 8>& out);
bool DecodeParamSubRecordC(ByteReader& reader, ValueRows& out);
bool DecodeParamSubRecordD(ByteReader& reader, BlobPair& out);
bool DecodeParamSubRecordE(ByteReader& reader, ValueRows& out);
bool DecodeParamSubRecordF(ByteReader& reader, std::vector<FlaggedTriple>& out);
bool DecodeParamSubRecordG(ByteReader& reader, TableWithBytes& out);

struct ParamRecord1 {
  std::optional<bool> firstSwitch;
  std::optional<bool> secondSwitch;
  std::optional<uint32_t> value;
  std::optional<ParamValues> table;
  // The record may end before any of these.
  std::optional<TableWithBytes> tableWithBytes;
  std::optional<BlobPair> blobs;
  std::optional<bool> lastSwitch;
};

DecodeResult DecodeParamRecord1(std::span<const uint8_t> data, ParamRecord1& out);

}  // namespace ParamRecordDecoder
