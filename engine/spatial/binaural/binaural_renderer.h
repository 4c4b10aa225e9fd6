// Channels and objects to two ears: a source renderer for the direct sound and a delay bank for the room.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/binaural/render_element.h"
#include "engine/spatial/tuning/tuning_records.h"

namespace mivo {

struct binaural_renderer_s;

size_t binaural_renderer_size(uint32_t capacity, const delay_bank_config_s* config);
size_t binaural_renderer_scratch_size(uint32_t capacity, uint32_t upper_bins);
binaural_renderer_s* binaural_renderer_init(uint32_t capacity, const delay_bank_config_s* config,
                                            void* memory);

// Needed before the first block. The room is the one that the configuration came from, or the built-in one.
void binaural_renderer_set_tuning(binaural_renderer_s* renderer, const renderer_tuning_pair_s* tuning);

// No room at all.
const delay_bank_tuning_s* binaural_renderer_builtin_tuning();

// After either, the next block starts from silence. `params` is as for source_renderer_set_params.
void binaural_renderer_reset(binaural_renderer_s* renderer);
void binaural_renderer_set_params(binaural_renderer_s* renderer, const int32_t params[5]);

// Renders the first `count` channels, none if the buffer has fewer, in place: both buffers are left with the
// two ears. The elements glide to their new positions over `ramp_length` samples, starting `ramp_offset`
// samples into the block; 0 and 0 move them at once. `upper` and `rotation` (3 x 3, Q14) may be null.
void binaural_renderer_process(binaural_renderer_s* renderer, mivo_vr_band_buffer_s* main,
                               mivo_vr_band_buffer_s* upper, uint32_t count, int32_t ramp_offset,
                               uint32_t ramp_length, const render_element_s* elements,
                               const int32_t* rotation, void* scratch);

}  // namespace mivo
