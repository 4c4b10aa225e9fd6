// The last stages of the chain, in the order in which they run.
#pragma once

#include <cstddef>

#include "engine/core/chain/block.h"

namespace mivo {

size_t output_stages_scratch_size(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate);

// Folds, spreads or pads the frame to the channels of the output mode.
void fit_output_layout(block_s& block);

// Where the generator is built, it holds the frame back by four blocks even while it adds nothing.
void add_harmonic_bass(block_s& block);

// The channel equalizer and the height filter. Returns the headroom that they took, level130.
float equalize_bins(block_s& block);

// The custom matrix; without one, the LFE goes back to its line level.
void mix_outputs(block_s& block);

// Synthesis and limiter, behind the speaker output chain in path mode 0; then the meter.
void finish_block(block_s& block, mivo_vr_float_matrix_s* staging, float equalizer_headroom);

}  // namespace mivo
