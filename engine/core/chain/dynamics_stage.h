// The chain's dynamics: measures up to three groups of channels band by band, lets the surround compressor,
// the dialog enhancer and the volume leveler add their gains, and applies the sum once.
#pragma once

#include <cstddef>

#include "engine/core/chain/block.h"

namespace mivo {

void carve_dynamics(Carver& carver, const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate,
                    modules_s& modules);
size_t dynamics_stage_scratch_size();

// Leaves the frame and the extension at the chain's level, even with every module off, and settles the
// block's residual level.
void apply_dynamics(block_s& block);

}  // namespace mivo
