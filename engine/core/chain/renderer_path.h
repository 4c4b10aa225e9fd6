// The engine's one binaural renderer, which serves headphones and stereo speakers, for channels and for
// objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/memory.h"
#include "engine/core/chain/block.h"
#include "engine/spatial/binaural/render_element.h"

namespace mivo {

// The most elements of a block: all objects, and the bed that the upmixer makes of a stereo pair among them.
constexpr uint32_t renderer_capacity(const mivo_vr_init_info_s& info) {
  return std::max(info.max_objects + 6, kMaxBedChannels);
}

void carve_binaural_renderer(Carver& carver, const mivo_vr_init_info_s& info, modules_s& modules);
size_t renderer_path_scratch_size(const mivo_vr_init_info_s& info);

// Readies the renderer for the active output mode and this call's kind of input. When either differs from
// the last block's, it starts from silence, and for speakers so does the crosstalk canceller.
void renderer_claim(mivo_vr_state_s& state);

// The elements' glide to their positions, in samples.
struct element_ramp_s {
  int32_t offset = 0;
  uint32_t length = 0;
};

// After the claim: the frame's first `count` channels become two ears, which on headphones follow the head.
void renderer_run(mivo_vr_state_s& state, mivo_vr_band_frame_s& frame, const render_element_s* elements,
                  uint32_t count, element_ramp_s ramp, void* scratch);

// The chain's stages for channel input. Speakers set their centre aside between the two.
void prepare_renderer_bed(block_s& block);
void render_bed(block_s& block);

// In a block that did not use the renderer, so that the next one does not play an old room's tail.
void release_idle_renderer(block_s& block);

}  // namespace mivo
