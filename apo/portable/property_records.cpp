#include "apo/portable/property_records.h"

#include <algorithm>

#include "apo/portable/byte_reader.h"

bool ReadBlobArrays(std::span<const uint8_t> blob, size_t& offset, std::span<WordArray> arrays) {
  if (offset > blob.size()) return false;
  ByteReader reader(blob.subspan(offset));
  const bool allFit = std::ranges::all_of(arrays, [&](WordArray& array) { return reader.ReadArray(array); });
  offset = blob.size() - reader.Rest().size();
  return allFit;
}

bool BandRecord::CoversAllBands() const {
  return std::ranges::all_of(arrays, [&](const WordArray& a) { return a.empty() || a.size() >= bandCount; });
}

bool IsUsable(const BandRecord& record) { return record.complete && record.CoversAllBands(); }

BandRecord DecodeBandRecord(std::span<const uint8_t> blob, size_t arrayCount, uint32_t defaultBandCount) {
  BandRecord record = {defaultBandCount, std::vector<WordArray>(arrayCount)};
  size_t offset = sizeof record.bandCount;
  record.complete = ByteReader(blob).Read(record.bandCount) && ReadBlobArrays(blob, offset, record.arrays);
  record.length = offset <= blob.size() ? offset : 0;
  return record;
}

OutputModeRecord DecodeOutputModeRecord(std::span<const uint8_t> blob) {
  OutputModeRecord record;
  ByteReader reader(blob);
  record.complete =
      reader.Read(record.mode) && reader.Read(record.channels) && reader.ReadArray(record.matrix);
  record.length = blob.size() - reader.Rest().size();
  return record;
}

std::optional<WordArray> DecodeArrayRecord(std::span<const uint8_t> blob) {
  WordArray values;
  if (!ByteReader(blob).ReadArray(values)) return std::nullopt;
  return values;
}
