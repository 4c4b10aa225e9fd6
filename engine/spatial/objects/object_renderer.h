// Mixes objects into a bed of speakers, with gains that glide from one metadata update to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/objects/decoded_mix.h"
#include "engine/spatial/objects/object_element.h"

namespace mivo {

struct object_renderer_s;

struct object_renderer_config_s {
  uint32_t speaker_groups;  // see speaker_set_from_groups
  uint32_t objects;         // the most
  bool spreads_sizes;       // else objects with size sound from their centre
};

// The gains move once per step of `step_length` samples.
size_t object_renderer_size(object_renderer_config_s config);
size_t object_renderer_scratch_size(object_renderer_config_s config);
object_renderer_s* object_renderer_init(object_renderer_config_s config, uint32_t step_length, void* memory);

// The next update fades every object in from silence.
void object_renderer_restart(object_renderer_s* renderer);

struct object_update_s {
  std::span<const object_element_s> elements;
  const metadata_decoded_mix_s& mix;
  uint32_t ramp_length;  // samples
  bool is_new;           // else the last ramp goes on, unless the count of elements has changed
};

// Moves on by `steps`. The result lies in `scratch`: one row per element, one column per bed channel.
mivo_vr_float_matrix_s object_gain_update(object_renderer_s* renderer, const object_update_s& update,
                                          uint32_t steps, void* scratch);

// Writes one slot of every channel of `bed`, from one slot of every channel of `objects`.
void object_mix_apply(const mivo_vr_band_buffer_s& objects, uint32_t object_slot, uint32_t bed_slot,
                      const mivo_vr_float_matrix_s& gains, const mivo_vr_band_buffer_s& bed);

}  // namespace mivo
