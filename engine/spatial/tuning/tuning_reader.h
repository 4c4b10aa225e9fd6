// The tuning payload: tagged records in up to eight pieces. A tag word holds the record's kind in its top
// two bits (0 and 1: a flag, off or on; 2: one value follows; 3: a count and that many values follow) and
// its id below. A check record holds the XOR of the seed and all words up to the next one.
#pragma once

#include <array>
#include <cstdint>

#include "engine/spatial/tuning/tuning_fields.h"

namespace mivo {

inline constexpr uint32_t kMaxTuningPieces = 8;

// The caller's pieces, of sizes[i] bytes each.
struct tuning_payload {
  const void* const* bytes;
  const uint64_t* sizes;
  uint32_t count;
};

struct tuning_reader_s {
  std::array<Words, kMaxTuningPieces + 1> unread;  // the last is always empty
  uint32_t piece = 0;
  uint16_t running_check = kTuningCheckSeed;
  uint16_t expected_check = kTuningCheckSeed;
  bool checks_hold = true;
  TuningFields fields;  // the last record of each id
};

// There are at most kMaxTuningPieces.
tuning_reader_s tuning_reader_open(const tuning_payload& pieces);

bool tuning_reader_has_words(const tuning_reader_s& reader, uint32_t bytes);
uint16_t tuning_reader_next_word(tuning_reader_s& reader);  // 0 at the end

// Finds the fields. A record that is cut short, or of the wrong kind for its id, makes the payload invalid.
tuning_result_e tuning_reader_scan(tuning_reader_s& reader);

// Scans, then tests the check words, the versions, and that the renderers can hold the data.
tuning_result_e tuning_reader_validate(tuning_reader_s& reader, tuning_header_s* header,
                                       delay_bank_config_s* config = nullptr);

uint32_t tuning_rate_from_code(uint32_t code);  // 0 for an unknown code

}  // namespace mivo
