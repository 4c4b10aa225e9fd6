// The stages of the chain for the extension frame: the objects that a channel map leads around the renderers.
// They are listed in the order in which they run.
#pragma once

#include "engine/core/base/memory.h"
#include "engine/core/chain/block.h"

namespace mivo {

inline void extension_clear(mivo_vr_band_frame_s& extension) {
  extension.main.channels = 0;
  extension.height_flag = 0;
}

// Before the dynamics, for an extension that goes through them.
void extract_extension_bass(block_s& block);

// A bed joins the objects' mix.
void add_extension_bed(block_s& block);

// After the virtualizers, for an extension that nothing else touches.
void redirect_untouched_bass(block_s& block);

// By as much as harmonic bass delays the main frame, where that is built.
extension_delay_s* carve_extension_delay(Carver& carver, const mivo_vr_init_info_s& info);
void delay_extension(block_s& block);

// A stereo pair joins before the output matrix; one channel per output joins after it.
void add_stereo_extension(block_s& block);
void add_multichannel_extension(block_s& block);

}  // namespace mivo
