// The layouts of record-valued properties: blobs of little-endian 32-bit words.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// In a blob: a count word, then that many values.
using WordArray = std::vector<int32_t>;

// The engine takes null for an array that is not given.
inline const int32_t* DataOrNull(const WordArray& array) { return array.empty() ? nullptr : array.data(); }

// Reads one array after the other from `offset` on, and moves it behind the last that fitted. False at the
// first that does not.
bool ReadBlobArrays(std::span<const uint8_t> blob, size_t& offset, std::span<WordArray> arrays);

// A band count, the array of frequencies, then further arrays of one value per band.
struct BandRecord {
  uint32_t bandCount = 0;
  std::vector<WordArray> arrays;  // empty from the first that did not fit
  bool complete = false;
  size_t length = 0;  // bytes, to the end of the last array that fitted

  // The engine reads bandCount values from every array that it is given.
  bool CoversAllBands() const;

  const int32_t* Signed(size_t array) const { return DataOrNull(arrays[array]); }
  const uint32_t* Unsigned(size_t array) const { return reinterpret_cast<const uint32_t*>(Signed(array)); }
};

// What the object takes: a record that the engine can read to its end. The engine then judges the
// frequencies.
bool IsUsable(const BandRecord& record);

// `arrayCount` includes the frequencies. A blob too short for a band count gives `defaultBandCount`.
BandRecord DecodeBandRecord(std::span<const uint8_t> blob, size_t arrayCount, uint32_t defaultBandCount = 0);

// An output mode, a channel count, then the array of a mix matrix.
struct OutputModeRecord {
  uint32_t mode = 1;
  uint32_t channels = 2;
  WordArray matrix;  // one row per channel of the mode, one Q14 gain per output
  bool complete = false;
  size_t length = 0;  // bytes, to the end of the last field that fitted
};

// What the blob is too short for keeps its default.
OutputModeRecord DecodeOutputModeRecord(std::span<const uint8_t> blob);

// A blob that is one array.
std::optional<WordArray> DecodeArrayRecord(std::span<const uint8_t> blob);
