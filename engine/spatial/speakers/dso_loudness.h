// The loudness stage of the speaker optimisation. Distance acts like a raised threshold of hearing; this
// finds, per band, the gain that makes a sound as loud over the raised threshold as it was over the true one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/core/base/level_math.h"

namespace mivo {

// Levels are level130, with 0 at 0 dB SPL.
struct dso_loudness_table_s {
  float exponent;                  // loudness grows with this power of the energy
  float raise_share;               // how much of a curve's value counts
  PerBand<float> speaker_offsets;  // from the signal to the sound field ...
  PerBand<float> thresholds;       // of hearing, in quiet
  PerBand<float> ear_offsets;      // ... and from there to the ear
  level_smoother_s smoother;       // per block
};
extern const PerBaseRate<dso_loudness_table_s> kDsoLoudnessTables;

// How far the threshold is raised in each of kMaxBands bands, db16: for the even channels, and for the odd.
using dso_curves = std::array<const int32_t*, 2>;

struct dso_loudness_s;

size_t dso_loudness_size();
dso_loudness_s* dso_loudness_init(const dso_loudness_table_s* table, const dso_curves& curves, void* memory);
void dso_loudness_reset(dso_loudness_s* loudness);

// Once per block. A band level, less `headroom`, plus `level_offset` (db16), is a level at the listener.
// Writes one row of `gains` for each of up to kMaxOutputChannels rows of `levels`; a lone channel gets none.
void dso_loudness_gains(dso_loudness_s* loudness, int32_t level_offset, const dso_curves& curves,
                        const mivo_vr_band_levels_s& levels, float headroom, PerBand<float>* gains);

}  // namespace mivo
