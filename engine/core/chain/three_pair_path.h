// Output modes 10 and 11: each speaker pair is virtualized on its own, for fixed speaker angles or for
// wherever the listener's eyes are.
#pragma once

#include "engine/core/chain/block.h"

namespace mivo {

void virtualize_three_pairs(block_s& block);

}  // namespace mivo
