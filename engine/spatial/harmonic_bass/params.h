// The harmonic bass generator's settings, and what they mean in bins and linear gains.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/param.h"

namespace mivo {

inline constexpr uint32_t kLowestHarmonic = 2;
inline constexpr uint32_t kHarmonics = 3;
inline constexpr int32_t kLeastHarmonicGain = -480;  // db16
inline constexpr int32_t kSteepestTaper = -3;

// The notes are found in a transform of QMF band 0 over this many slots: 2.9 Hz per bin at 48 kHz.
inline constexpr uint32_t kSourceBins = 256;
// The harmonics are built on a grid that is this much coarser, up to the top of QMF band 1's reach.
inline constexpr uint32_t kSourceBinsPerHarmonicBin = 8;
inline constexpr uint32_t kHarmonicBins = 40;

// Both ends included.
struct bass_range_s {
  uint32_t low;
  uint32_t high;

  bool operator==(const bass_range_s&) const = default;
};

struct harmonic_bass_params_s {
  Param<uint32_t> mode;  // the number of harmonics
  Param<int32_t> gain;   // db16
  Param<int32_t> taper;
  Param<std::array<int32_t, kHarmonics>> order_gains = std::array{-32, -144, -192};  // db16
  Param<bass_range_s> source_hz = bass_range_s{35, 160};
  Param<bass_range_s> mix_hz = bass_range_s{94, 469};

  uint32_t base_rate;

  // Derived from the active values.
  bass_range_s source_bins;
  bass_range_s mix_steps;  // quarters of a QMF band
  std::array<std::array<float, kHarmonicBins>, kHarmonics> bin_gains;
};

void harmonic_bass_params_init(harmonic_bass_params_s* params, uint32_t base_rate);
void harmonic_bass_params_commit(harmonic_bass_params_s* params);

}  // namespace mivo
