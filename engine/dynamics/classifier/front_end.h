// Folds the channels to one and turns every 16 slots into a magnitude spectrum.
#pragma once

#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/core/base/geometry.h"

namespace mivo {

inline constexpr float kMagnitudePerLevel = 128;

struct classifier_frame_s {
  PerBin<float> magnitudes;  // the root of a bin's power summed over the frame; 0 in the spare bins
  float total;               // their sum
  // The magnitudes times 2^exponent are the normalised ones. It follows the largest real or imaginary part
  // of a folded bin in the frame.
  int32_t exponent;

  float level() const { return total / kMagnitudePerLevel; }
};

struct classifier_front_end_s {
  float gain;
  uint32_t slots;  // of the frame so far
  PerBin<float> powers;
  int32_t exponent;  // the least of the frame's slots so far
};

// Adds one slot of `input`, and rewrites `frame` on the slot that completes one. The fold is twice a single
// channel, the sum of a pair, or half the front pair plus the centre at +3 dB.
void content_classifier_front_end(classifier_front_end_s* front_end, const mivo_vr_band_buffer_s& input,
                                  uint32_t slot, classifier_frame_s* frame);

}  // namespace mivo
