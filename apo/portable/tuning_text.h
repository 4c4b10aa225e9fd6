// The forms in which a tuning payload is stored, and their conversion into its binary pieces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TuningResult : uint32_t {
  kOk = 0,
  kNeedsMoreMemory = 4,
  kInvalid = 5,
  kUnknownRecords = 6,
  kFailed = 8,
};

// Up to three pieces, each in a slot of the caller's memory.
struct TuningPieces {
  static constexpr uint32_t kSlots = 3;
  static constexpr size_t kSlotBytes = 65536;

  // `memory` holds kSlots * kSlotBytes at least.
  explicit TuningPieces(void* memory);

  std::span<uint8_t> Slot(uint32_t index) const { return {static_cast<uint8_t*>(pieces[index]), kSlotBytes}; }

  std::array<void*, kSlots> pieces;
  std::array<uint64_t, kSlots> sizes = {};
  uint32_t count = 0;
};

// The bytes written; nothing if the text is not base64 or `out` is too small. White space is skipped, and
// the padding may be missing.
std::optional<size_t> Base64Decode(std::string_view text, std::span<uint8_t> out);

// {"base64","base64"}, with nothing around the quotes. What follows the closing brace is ignored.
bool ParseTuningText(std::string_view text, TuningPieces& pieces);

// Mode 0: the number of entries. Any other: the length of the entry at the start, with its quotes.
int64_t GetTuningTextInfo(std::string_view text, int mode);

// A 32-bit length, four bytes of no meaning, then such a text.
TuningResult ParseTuningBlob(std::span<const uint8_t> blob, TuningPieces& pieces);

// A count, then one word for each 16-bit word of a single piece.
TuningResult ConvertTuningWords(std::span<const uint32_t> words, TuningPieces& pieces);
// The same with one word of no meaning after the count.
TuningResult ConvertTuningWordsSkipFirst(std::span<const uint32_t> words, TuningPieces& pieces);

// These three return true if the file can NOT be read.

// Drops one line feed at the end.
bool ReadFileToString(const std::string& path, std::string* text);
bool LoadIntListFile(const std::string& path, std::string* text);
// Decimal numbers between commas, in braces or not, up to the first that cannot be read.
bool ReadIntListFile(const std::string& path, std::vector<uint32_t>* values);
