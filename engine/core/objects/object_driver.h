// The frame driver for object input.
//
// Metadata is queued on the timeline of the bins, which lags the input by the delays of the QMF analysis and
// of the hybrid split. Each stage looks it up at the offset of the samples that it has in hand.
#pragma once

#include <cstddef>

#include "engine/core/state.h"

namespace mivo {

// 0 without an object path.
size_t object_driver_scratch_size(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate);

mivo_vr_content_steering_s process_object_path(mivo_vr_state_s* state, const mivo_vr_pcm_buffer_s* output,
                                               void* scratch);

}  // namespace mivo
