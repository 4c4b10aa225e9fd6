// The second half of a call of audio: carries each block from the caller's samples through the
// filterbanks and the chain, and back into the caller's format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/state.h"

namespace mivo {

// Process rounds the scratch block up to this.
inline constexpr size_t kScratchAlignment = 256;

size_t frame_driver_scratch_size(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate);

// Forget what one input channel, or all of them, held so far.
void channel_history_reset(mivo_vr_state_s* state, uint32_t channel);
void channel_histories_reset(mivo_vr_state_s* state);

// After a restart the histories hold silence, and audio that was playing all along would enter them as a
// step: the filterbanks would make a click of it, and a room would ring with that click long after. So the
// first block's input rises from 0 to full over its length, on a curve that is smooth at both ends.
void input_fade_in(float* samples, uint32_t length);

}  // namespace mivo
