// What the chain does for the LFE channel before the other modules see it.
#pragma once

#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

// Keeps only the lowest 16 bins of a channel, each times its weight.
void frame_lfe_band_limit(mivo_vr_band_buffer_s* buffer, uint32_t channel, const float* weights);

// Moves the bass of every other channel into the LFE. A mono or stereo frame is widened to 5.1 first.
void bass_extraction_stage(mivo_vr_band_frame_s* frame, const float* weights);

}  // namespace mivo
