// What the leveler's stages hand to one another within a block.
//
// The stages work on two scales. A level is level130, shifted to the sound pressure at the listener. A
// loudness is the logarithm of what is heard: it grows by kLoudnessDoubling when a sound seems twice as loud,
// which takes about 12 dB at ordinary levels and far less near the threshold of hearing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/base/memory.h"
#include "engine/dynamics/band_row.h"

namespace mivo {

// Both scales end just short of +-1. As a smoothing coefficient, this holds a value.
inline constexpr float kAlmostOne = 0.9999999f;

inline constexpr float kLoudnessDoubling = 0.042955305f;
inline constexpr float kDoublingsPerLoudness = 23.280012f;

// Total loudness: of a programme at the input target; below which a passage counts as a pause; and the lowest
// that the detectors tell apart.
inline constexpr float kReferenceLoudness = 0.8019793f;
inline constexpr float kPauseLoudness = 0.6686316f;
inline constexpr float kFaintLoudness = 0.5688925f;

constexpr float clamp_to_scale(float x) { return std::min(std::max(x, -kAlmostOne), kAlmostOne); }
inline f32x4 clamp_to_scale(f32x4 x) { return clamp4(x, -kAlmostOne, kAlmostOne); }

// The stages keep one record for all groups together, then one per group. The overall record comes first so
// that it keeps its state when a group falls silent and drops out.
inline constexpr uint32_t kOverall = 0;
inline constexpr uint32_t kFirstGroup = 1;

template <typename T>
using PerRecord = std::array<T, kFirstGroup + kMaxChannelGroups>;

template <typename T>
constexpr PerRecord<T> in_every_record(const T& value) {
  return {value, value, value, value};
}

// The levels of the groups' summed powers.
inline BandRow merged_group_levels(const PerRecord<BandRow>& levels, uint32_t groups) {
  BandRow merged = levels[kFirstGroup];
  for (uint32_t group = 1; group < groups; ++group) {
    for (uint32_t band = 0; band < kMaxBands; ++band)
      merged[band] = level_soft_max(merged[band], levels[kFirstGroup + group][band]);
  }
  return merged;
}

// A loudness, or a gain in loudness: band by band, and for the whole spectrum.
struct leveler_spectrum_s {
  BandRow bands;
  float total;
};

constexpr leveler_spectrum_s flat_spectrum(float value) { return {filled_row(value), value}; }

struct leveler_band_record_s {
  uint32_t groups;
  uint32_t bands;
  PerRecord<BandRow> levels;
  PerRecord<leveler_spectrum_s> loudness;  // of the smoothed levels
  PerRecord<BandRow> loudness_gains;       // the dynamics stage's and the ieq's, summed
  PerRecord<BandRow> coupling;             // 0..1: how far a group is held to the overall record's result

  uint32_t count() const { return kFirstGroup + groups; }
};

constexpr size_t volume_leveler_band_record_size() { return placed_size<leveler_band_record_s>(); }

// A record in `scratch` with no gains yet and every group fully coupled.
inline leveler_band_record_s& volume_leveler_band_record_layout(void* scratch, uint32_t groups,
                                                                uint32_t bands) {
  auto& record = scratch_as<leveler_band_record_s>(scratch);
  record.groups = groups;
  record.bands = bands;
  record.loudness_gains = {};
  record.coupling = in_every_record(filled_row(kAlmostOne));
  return record;
}

}  // namespace mivo
