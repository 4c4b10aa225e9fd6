// The inverse of the four paths from two speakers to two ears, as the crosstalk canceller and the speaker
// optimisation apply it. Undoing the paths can take far more power than the signal has, so each band is
// scaled until the mean of its energy at the speakers and at the ears equals the energy that came in.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/speakers/pair_math.h"

namespace mivo {

struct inverse_filter_s {
  static constexpr uint32_t kMaxBins = 56;
  using Matrices = std::array<PairMatrix, kMaxBins / kLanes>;

  Matrices paths;
  Matrices inverse;
  uint32_t bins;            // the bins that it changes ...
  uint32_t bands;           // ... and the bands that hold them
  float retention;          // of the energies, per slot
  float energy_floor;       // keeps the gain of silence at 1
  PerBand<f32x4> energies;  // by lane: of the input, at the speakers, at the ears
};

// A time constant of 50 ms.
inline constexpr PerBaseRate<float> kInverseFilterRetention = {0.960789f, 0.971392f, 0.973686f};

// Inverts the paths of the bins from `start_bin` to `end_bin` - 1; the others pass straight through.
void inverse_filter_design(inverse_filter_s* filter, uint32_t start_bin, uint32_t end_bin);

// One slot, in place.
void inverse_filter_apply(inverse_filter_s* filter, float* left, float* right, const uint32_t* band_ends,
                          void* scratch);

// Adds channel 0 of `mono` to both channels of `pair`, 3 dB down.
void pair_add_centre(const mivo_vr_band_buffer_s& pair, const mivo_vr_band_buffer_s& mono);

}  // namespace mivo
