/*
 * Lays out the object path in the engine's memory and admits what a call brings for it.
 * carve_object_path builds the queue, the renderer and the elements and publishes them through
 * modules.objects, whose presence is_served_object_input takes as the first condition for object
 * input. The restart and channel map functions then change that shared path between blocks.
 */
#include "engine/core/objects/object_state.h"

#include <algorithm>

#include "engine/core/chain/extension_stages.h"
#include "engine/spatial/objects/speaker_set.h"

namespace mivo {
namespace {

// Enough frames for the longest metadata offset at one block per call.
constexpr uint32_t kQueuedFrames = 12;
constexpr uint32_t kMaxMetadataOffset = 2048;

bool is_acceptable_count(const mivo_vr_state_s& state, uint32_t count, uint32_t outputs) {
  if (count < 2 || count > std::min(state.info.extra_channels, outputs)) return false;
  // In the untouched mode with 6 outputs, maps of 2 and of 6 pass but one of 4 does not. In the
  // other modes only a pair passes.
  return count == 2 || (count == outputs && state.params.channel_map_mode.active == kMapUntouched);
}

}  // namespace

// Objects with size sound from their centre. The spread over their size has not been judged by ear, and
// the engine renders objects as they have been measured.
object_renderer_config_s object_renderer_config(const mivo_vr_init_info_s& info) {
  return {.speaker_groups = info.extended_bed ? kBedGroups714 : kBedGroups512,
          .objects = info.max_objects,
          .spreads_sizes = false};
}

void carve_object_path(Carver& carver, const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate,
                       modules_s& modules) {
  if (!has_object_path(info, rate)) return;
  const metadata_limits_s limits = {info.max_objects, MIVO_VR_MAX_UPDATE_POINTS};
  const object_renderer_config_s config = object_renderer_config(info);

  object_path_s path{};
  path.queue = carver.module(metadata_queue_size(limits, kQueuedFrames), [&](void* memory) {
    return metadata_queue_init(limits, kQueuedFrames, kMetadataWindow, memory);
  });
  path.renderer = carver.module(object_renderer_size(config), [&](void* memory) {
    return object_renderer_init(config, kSlotLength, memory);
  });
  path.elements = carver.create<object_element_s>(info.max_objects);
  modules.objects = carver.create<object_path_s>();
  // The path is gathered in a local first, because create may give no memory to copy it into.
  if (modules.objects) *modules.objects = path;
  modules.extension_delay = carve_extension_delay(carver, info);
}

bool is_served_object_input(const mivo_vr_state_s& state, uint32_t channels,
                            const side_metadata_frame_s& frame, uint32_t metadata_offset) {
  // The limits are those that the elements and the queue were sized for, so this check has to
  // precede any queuing.
  return state.modules.objects && channels <= state.info.max_objects &&
         metadata_offset <= kMaxMetadataOffset && metadata_frame_is_valid(frame, state.info.max_objects);
}

// Needs an object path. The channel states and the map survive; with no elements, no channel
// counts as inactive until the next lookup.
void object_stream_restart(mivo_vr_state_s& state) {
  object_path_s& path = *state.modules.objects;
  metadata_queue_clear(path.queue);
  path.element_count = 0;
  path.settings = {};
}

void channel_map_drop(mivo_vr_state_s& state) {
  state.call.channel_map_count = 0;
  if (state.modules.objects) state.modules.objects->channel_map = {};
}

void channel_map_take(mivo_vr_state_s& state, const mivo_vr_channel_map_s* map, uint32_t outputs) {
  channel_map_drop(state);
  if (!state.call.object_metadata || !map || !map->elements ||
      !is_acceptable_count(state, map->count, outputs))
    return;

  object_path_s& path = *state.modules.objects;
  for (uint32_t place = 0; place < map->count; ++place) {
    const uint32_t channel = map->elements[place];
    // One bad entry drops the whole map. Since the old map was cleared above, a mapped channel
    // here means a duplicate: {3, 5} gives channel 3 entry 1 and channel 5 entry 2, while {3, 3}
    // leaves no map.
    if (channel >= state.call.input.channels || path.is_mapped(channel)) return channel_map_drop(state);
    path.channel_map[channel] = static_cast<uint8_t>(place + 1);
  }
  state.call.channel_map_count = map->count;
}

}  // namespace mivo
