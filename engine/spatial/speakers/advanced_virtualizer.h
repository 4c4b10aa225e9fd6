// The renderers of the advanced speaker virtualizer: one for each pair of the extended bed, so that the pairs
// stay apart until the custom matrix sends them to speakers, and one room for all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/binaural/render_element.h"
#include "engine/spatial/spatial_params.h"
#include "engine/spatial/tuning/tuning_records.h"

namespace mivo {

struct delay_bank_s;
struct source_renderer_s;

inline constexpr uint32_t kRenderedPairs = 5;

struct advanced_virtualizer_s {
  renderer_tuning_pair_s tuning;
  // Each renders its pair in every block, silent or not, so that its counters run with the others'.
  std::array<source_renderer_s*, kRenderedPairs> renderers;
  delay_bank_config_s room_config;
  void* room_memory;
  delay_bank_s* room;
};

size_t advanced_virtualizer_size(const renderer_tuning_pair_s& tuning);
size_t renderer_stage_scratch_size();
advanced_virtualizer_s* advanced_virtualizer_init(const renderer_tuning_pair_s& tuning, void* memory);

// Empties the room. The configuration stays.
void advanced_virtualizer_reset(advanced_virtualizer_s* virtualizer);

void advanced_virtualizer_configure(advanced_virtualizer_s* virtualizer, const rendering_config_s& config);

// As render_element_from_channel_code, but the top front pair stands narrower, and an unknown code leaves the
// position as it was.
void element_position_set(uint32_t code, render_element_s* element);

// One present element per channel of a bed, each in the rendering mode that `config` has for it.
void element_positions_update(render_element_s* elements, uint32_t channels, bool has_heights,
                              const rendering_config_s& config);

// Renders every pair of a twelve-channel frame in place, and adds the room to each.
void renderer_stage(advanced_virtualizer_s* virtualizer, mivo_vr_band_frame_s& frame,
                    const render_element_s* elements, void* scratch);

}  // namespace mivo
