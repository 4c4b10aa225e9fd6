// Tuning data as it arrives. The tagged payload and the packed image both come down to the same fields, each
// a run of 16-bit words in the caller's bytes, so that one check and one conversion serve both.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "engine/spatial/tuning/tuning_records.h"

namespace mivo {

enum tuning_result_e : uint32_t { kTuningValid = 0, kTuningInvalid = 1, kTuningHasUnknownRecords = 2 };

// Every check word starts from this.
inline constexpr uint16_t kTuningCheckSeed = 0x564D;

enum class TuningId : uint32_t {
  kVersion = 1,
  kVersionArray = 2,
  kRoomBins = 3,
  kAllpassCount = 4,
  kReflectionCount = 5,
  kInputSlots = 6,
  kFeedbackSlots = 7,
  kPhaseBins = 8,
  kPhaseStepCount = 9,
  kComponents = 10,
  kFilterExponent = 12,
  kAllpassDelays = 13,
  kAllpassGains = 14,
  kDiffusionMode = 15,
  kEarFilters = 16,
  kFeedbackDelays = 17,
  kTailDelay = 18,
  kDecay = 19,
  kFeedbackMatrix = 20,
  kTailGains = 21,
  kReflectionDelays = 22,
  kReflectionFilters = 23,
  kReflectionMixes = 24,
  kRateCode = 25,
  kWeightExponent = 26,
  kWeights = 27,          // left, right
  kPathPolynomials = 29,  // left, right
  kRealForm = 31,         // superseded by the presence of real filters
  kComplexFilters = 32,   // left, right
  kRealFilters = 34,      // left, right
  kPhaseCodes = 36,
  kPhaseSteps = 37,
  kMagnitudeEarOffset = 38,
  kDelayModel = 39,  // ear offset, detour scale
  kLevelModel = 41,  // likewise
  kSendPerMetre = 43,
  kSendNormalisation = 44,
  kWarpsCube = 45,
  kRoomHoldSlots = 46,
  kRoomScales = 47,  // one per rendering mode
  kRoomShape = 51,   // eight values
  kShapesPanLaw = 59,
  kGatesRoom = 60,
  kRotatesPanned = 61,
  kCheck = 66,
  kEarFilterScale = 67,
  kFilterScale = 68,
  kRateHundreds = 69,
  kRateRemainder = 70,
  kSecondVersion = 71,
  kSecondVersionArray = 72,
  kEarFilterScaleExponent = 73,
  kFilterScaleExponent = 74,
};
inline constexpr uint32_t kTuningIds = 75;

constexpr TuningId operator+(TuningId first, uint32_t offset) {
  return static_cast<TuningId>(static_cast<uint32_t>(first) + offset);
}

// The ranges of the format.
inline constexpr uint32_t kMaxTuningCount = 32767;
inline constexpr uint32_t kMaxTuningExponent = 32;
inline constexpr uint32_t kMaxAllpassDelay = 6;
inline constexpr uint32_t kMaxFeedbackSlots = 1000;
inline constexpr uint32_t kMaxFeedbackDelay = 100;
inline constexpr uint32_t kMaxRoomHoldSlots = 10000;
inline constexpr uint32_t kRoomScaleWords = 13;
inline constexpr uint32_t kRoomShapeWords = 8;
inline constexpr uint32_t kRoomMatrixWords = kRoomChannels * kRoomChannels;
inline constexpr uint32_t kComplexRowWords = 2 * kBins;

constexpr float from_q15(uint16_t word) { return static_cast<float>(static_cast<int16_t>(word)) * 0x1p-15f; }

// Little-endian words at any address. Past the end there are only zeros.
class Words {
 public:
  Words() = default;
  Words(const void* bytes, uint64_t size) : bytes_(static_cast<const uint8_t*>(bytes)), size_(size / 2) {}

  size_t size() const { return size_; }

  uint16_t operator[](size_t i) const {
    return i < size_ ? static_cast<uint16_t>(bytes_[2 * i] | bytes_[2 * i + 1] << 8) : 0;
  }
  float q15(size_t i = 0) const { return from_q15((*this)[i]); }
  // A word outside its range reads as 0.
  uint32_t up_to(uint32_t limit, size_t i = 0) const { return (*this)[i] <= limit ? (*this)[i] : 0; }

  // Splits off the first `count` words, or as many as there are.
  Words take(size_t count) {
    const Words front(bytes_, 2 * std::min(count, size_));
    bytes_ += 2 * front.size_;
    size_ -= front.size_;
    return front;
  }

  uint16_t folded() const {
    uint16_t sum = 0;
    for (size_t i = 0; i < size_; ++i) sum ^= (*this)[i];
    return sum;
  }

 private:
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

class TuningFields {
 public:
  void set(TuningId id, Words words) {
    words_[index(id)] = words;
    present_[index(id)] = true;
  }
  void set_flag(TuningId id, bool on) {
    on_[index(id)] = on;
    present_[index(id)] = true;
  }

  bool has(TuningId id) const { return present_[index(id)]; }
  Words operator[](TuningId id) const { return words_[index(id)]; }  // empty when absent
  bool flag(TuningId id, bool when_absent = false) const { return has(id) ? on_[index(id)] : when_absent; }

 private:
  static size_t index(TuningId id) { return static_cast<size_t>(id); }

  std::array<Words, kTuningIds> words_;
  std::bitset<kTuningIds> present_;
  std::bitset<kTuningIds> on_;
};

// The counts that size the records and the renderers.
struct tuning_header_s {
  delay_bank_config_s room;
  uint32_t allpass_count;
  uint32_t reflection_count;
  uint32_t components;
  uint32_t phase_bins;
  uint32_t phase_step_count;
  uint32_t sample_rate;
  // major << 22 | minor << 12 | patch; for an image, the number of its form.
  uint32_t version;
  uint32_t second_version;
};

// Where a load puts its results.
struct loaded_tuning_s {
  source_renderer_tuning_s* source_renderer;
  delay_bank_tuning_s* delay_bank;
  uint32_t version;
  uint32_t second_version;
};

}  // namespace mivo
