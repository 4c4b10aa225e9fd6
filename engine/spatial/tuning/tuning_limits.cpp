// What the renderers can hold. They rely on these limits and test none of them again.
#include "engine/spatial/tuning/tuning_tables.h"

namespace mivo {
namespace {

using enum TuningId;

constexpr size_t kMaxTablesBytes = 0x200000;
constexpr uint32_t kStretchExponentWord = 7;

// Shorter arrays pass, because the tables start out cleared. Longer ones must not, since
// read_grouped writes for as long as whole bins of words remain. With 2 components a real filter
// array may hold 2 * kBinStride words, a complex one twice that.
bool arrays_fit(const TuningFields& fields, const tuning_header_s& header) {
  const size_t real_filter_words = size_t{header.components} * kBinStride;
  const auto fits = [&](TuningId id, size_t words) { return fields[id].size() <= words; };
  const auto both_fit = [&](TuningId left, size_t words) {
    return fits(left, words) && fits(left + 1, words);
  };
  return fits(kEarFilters, 4 * kRoomChannels * kBinStride) && fits(kDecay, 2 * kRoomChannels * kBinStride) &&
         fits(kTailGains, kRoomChannels * kBinStride) &&
         fits(kReflectionFilters, size_t{header.reflection_count} * kComplexRowWords) &&
         both_fit(kWeights, size_t{header.components} * kBasisTerms) &&
         both_fit(kRealFilters, real_filter_words) && both_fit(kComplexFilters, 2 * real_filter_words);
}

// read_header grants n stages n * (n + 1) / 2 lines: three stages get 6, so delays of 1, 2 and 3
// just fit.
bool allpasses_fit(const TuningFields& fields, const tuning_header_s& header) {
  uint32_t lines = 0;
  for (uint32_t stage = 0; stage < header.allpass_count; ++stage) {
    const uint32_t delay = fields[kAllpassDelays].up_to(kMaxAllpassDelay, stage);
    if (delay == 0) return false;
    lines += delay;
  }
  return lines <= header.room.allpass_lines;
}

// A feedback delay may equal the line's length, but reflections and the tail must stay below it.
// An input line of 0 slots counts as 1, so it still admits reflections with delay 0.
bool taps_fit(const TuningFields& fields, const tuning_header_s& header) {
  const uint32_t feedback_slots = held_slots(header.room.feedback_slots);
  for (uint32_t line = 0; line < kRoomChannels; ++line)
    if (fields[kFeedbackDelays].up_to(kMaxFeedbackDelay, line) > feedback_slots) return false;
  for (uint32_t tap = 0; tap < header.reflection_count; ++tap)
    if (fields[kReflectionDelays].up_to(kMaxTuningCount, tap) >= held_slots(header.room.input_slots))
      return false;
  return fields[kTailDelay].up_to(kMaxFeedbackDelay) < feedback_slots;
}

// Each kNextStep uses up one phase step: codes 0, 1, 2, 1 need a phase_step_count of at least 2.
bool phase_codes_fit(const TuningFields& fields, const tuning_header_s& header) {
  uint32_t steps = 0;
  for (uint32_t bin = 0; bin < header.phase_bins; ++bin) {
    const auto code = static_cast<PhaseCode>(fields[kPhaseCodes][bin]);
    if (code > PhaseCode::kHold) return false;
    steps += code == PhaseCode::kNextStep;
  }
  return steps <= header.phase_step_count;
}

// A mode whose array stops before the exponent word inherits that word from an earlier mode,
// tested here too, or from the unit scale.
bool gains_stay_finite(const TuningFields& fields) {
  for (uint32_t mode = 0; mode < kRenderModes; ++mode)
    if (fields[kRoomScales + mode][kStretchExponentWord] > kMaxTuningExponent) return false;
  return fields[kEarFilterScaleExponent].up_to(kMaxTuningCount) <= kMaxTuningExponent &&
         fields[kFilterScaleExponent].up_to(kMaxTuningCount) <= kMaxTuningExponent &&
         fields[kSendNormalisation].q15() >= 0;
}

}  // namespace

// The header's counts must already be limited, as read_header does, because the loops above run up
// to them.
bool tuning_fits(const TuningFields& fields, const tuning_header_s& header) {
  return tuning_tables_size(header) <= kMaxTablesBytes && arrays_fit(fields, header) &&
         allpasses_fit(fields, header) && taps_fit(fields, header) && phase_codes_fit(fields, header) &&
         gains_stay_finite(fields);
}

bool tuning_serves_rate(uint32_t tuning_rate, uint32_t requested_rate) {
  // These two run as 48 kHz.
  if (tuning_rate == 32000 && (requested_rate == 96000 || requested_rate == 192000)) return false;
  // The zero test comes first to guard the remainder. A tuning at 48000 serves 96000 but not
  // 44100.
  return tuning_rate != 0 && requested_rate % tuning_rate == 0;
}

}  // namespace mivo
