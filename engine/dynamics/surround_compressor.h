// Raises quiet surround channels, which small speakers would otherwise lose. Loud surrounds are left alone,
// and so are bands that hold nothing but noise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

struct surround_compressor_s;

size_t surround_compressor_size();
surround_compressor_s* surround_compressor_init(uint32_t base_rate, void* memory);

// Adds up to `boost` to the third channel group of `gains` and `levels`, and to `display` (db16) if there is
// one. With fewer groups it does nothing. `level_offset` is the gain that the leveler will add. Both are
// level130.
void surround_compressor_process(surround_compressor_s* compressor, mivo_vr_band_levels_s* levels,
                                 mivo_vr_band_gains_s* gains, int32_t* display, float level_offset,
                                 float boost);

}  // namespace mivo
