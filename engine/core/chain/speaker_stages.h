// What the speaker virtualizers' paths share.
#pragma once

#include <cstddef>

#include "engine/core/chain/block.h"

namespace mivo {

size_t speaker_stages_scratch_size(const mivo_vr_init_info_s& info);

// In the first block without a speaker virtualizer, so that the next one starts afresh.
void reset_idle_virtualizers(block_s& block);

}  // namespace mivo
