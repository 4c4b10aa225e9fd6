// Writes small tuning payloads for tests, from the format's own ids.
#pragma once

#include "engine/spatial/tuning/tuning_fields.h"
#include "tests/support/tuning.h"

namespace test {

inline constexpr uint16_t kCheckTag = 0x8042;
inline constexpr uint16_t kQ15Half = 0x4000, kQ15Quarter = 0x2000, kQ15MinusOne = 0x8000;

inline Payload operator+(Payload a, const Payload& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Payload flag(uint16_t id, bool on) { return {static_cast<uint16_t>(on << 14 | id)}; }
inline Payload value(uint16_t id, uint16_t word) { return {static_cast<uint16_t>(0x8000 | id), word}; }
inline Payload array(uint16_t id, const Payload& words) {
  return Payload{static_cast<uint16_t>(0xC000 | id), static_cast<uint16_t>(words.size())} + words;
}

inline uint16_t check_word(const Payload& words) {
  uint16_t check = mivo::kTuningCheckSeed;
  for (uint16_t word : words) check ^= word;
  return check;
}

// The records under a check record of their own. Appended to a payload, they replace those of the same ids.
inline Payload segment(const Payload& records) { return Payload{kCheckTag, check_word(records)} + records; }

// The least that loads, format 1.2.0 with two components, and `records`.
inline Payload small_payload(const Payload& records = {}) {
  return segment(value(1, 1 << 11 | 2 << 6) + value(10, 2) + records);
}

}  // namespace test
