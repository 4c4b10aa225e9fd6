// Finds, band by band, the direction of a pair's dominant sound, and how that sound and the rest are to be
// shared among the outputs.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/base/geometry.h"
#include "engine/primitives/complex.h"
#include "engine/spatial/surround_decoder/configurations.h"

namespace mivo {

// One bin of a pair for a whole block. The lanes are the slots, so a band's gains are scalars.
struct pair_bin_s {
  Complex4 left;
  Complex4 right;
};
static_assert(kSlots == kLanes);

inline Complex4 pair_mix(const pair_bin_s& bin, pair_gains_s gains) {
  return bin.left * splat(gains.left) + bin.right * splat(gains.right);
}

struct upmix_smoothing_s {
  PerBand<float> attack;  // the share of a block in the direction's statistics
  float slow_decay;       // per block, of the power that transients are measured against
};

extern const PerBaseRate<upmix_smoothing_s> kUpmixSmoothing;

struct band_statistics_s {
  float sum;         // of the two sides' powers
  float difference;  // left less right
  float cross;
  float slow_sum;
  float transient;  // 0..1
};

struct band_steering_s {
  // The dominant sound: two speakers, and four more feeds where the centre hands its bass on.
  uint32_t feed_count;
  std::array<upmix_feed_s, 6> feeds;

  // What is left of each side without it.
  pair_gains_s left_ambience;
  pair_gains_s right_ambience;

  // The weights of the two ambience matrices.
  float steady;
  float transient;
};

// Takes in one block of a band's bins.
void band_statistics_update(band_statistics_s& statistics, std::span<const pair_bin_s> bins, float attack,
                            float slow_decay);

void band_steer(band_steering_s& steering, const band_statistics_s& statistics,
                const upmix_instance_s& instance, const ambience_mode_s& ambience);

// Moves the lowest band of the centre, and half the power of the next, to the speakers beside it.
void centre_bass_redistribute(PerBand<band_steering_s>& steering, const upmix_instance_s& instance);

}  // namespace mivo
