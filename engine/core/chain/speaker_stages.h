// What the speaker virtualizers' paths share, and the crosstalk stages of output modes 12 and 13.
#pragma once

#include <cstddef>

#include "engine/core/base/memory.h"
#include "engine/core/chain/block.h"

namespace mivo {

void carve_speaker_virtualizers(Carver& carver, const mivo_vr_init_info_s& info,
                                const mivo_vr_rate_config_s& rate, modules_s& modules);
size_t speaker_stages_scratch_size(const mivo_vr_init_info_s& info);

// Channels 0 and 1 as they enter the chain; and, later, the way back to them as far as the steering value
// says that the content does not suit the virtualizer.
void keep_dry_copy(block_s& block);
void crossfade_to_dry(block_s& block);

// The gains of the virtualized signal and of the dry copy, for `share` of the first and a block level of
// `dry_level` (level130, at most 0) for the second.
struct crossfade_gains_s {
  float virtualized;
  float dry;
};
crossfade_gains_s steered_crossfade_gains(float share, float dry_level);

// Before and after the binaural renderer. For objects the frame driver has done the first.
void split_for_crosstalk(block_s& block);
void cancel_crosstalk(block_s& block);

// In the first block without a speaker virtualizer, so that the next one starts afresh.
void reset_idle_virtualizers(block_s& block);

}  // namespace mivo
