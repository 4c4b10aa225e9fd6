// The per-block chain: every band-domain module in its fixed order, from a frame of bins to output samples.
#pragma once

#include <cstddef>

#include "engine/core/state.h"

namespace mivo {

size_t chain_scratch_size(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate);

// `frame` has storage for twelve channels. `extension` holds the objects that go around the renderers.
// The chain reads active values only and checks nothing: prepare has refused what it cannot serve.
mivo_vr_content_steering_s engine_process_block(mivo_vr_state_s* state, mivo_vr_float_matrix_s* staging,
                                                mivo_vr_band_frame_s* frame, mivo_vr_band_frame_s* extension,
                                                void* scratch);

}  // namespace mivo
