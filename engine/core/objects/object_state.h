// What the engine keeps for object input, and the steps that prepare takes on it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/objects/drc_metadata_queue.h"
#include "engine/core/state.h"
#include "engine/spatial/objects/metadata_queue.h"
#include "engine/spatial/objects/object_renderer.h"

namespace mivo {

inline constexpr uint32_t kMetadataWindow = 24576;  // samples for which a frame stays in force

enum object_channel_state_e : uint8_t {
  kObjectPlaying,
  kObjectMuting,  // its samples are zeroed, but what came before is still in the filterbank
  kObjectMuted,   // it costs nothing
};

struct object_path_s {
  metadata_queue_s* queue;
  object_renderer_s* renderer;

  // The result of the last look into the queue.
  uint32_t element_count;
  object_element_s* elements;
  metadata_decoded_mix_s mix;

  // Per input channel. A map entry is 0, or one more than the channel's place in the extension frame.
  std::array<object_channel_state_e, kMaxObjects> channel_states;
  std::array<uint8_t, kMaxObjects> channel_map;
  uint32_t extension_channels;  // in the last block that was mixed into the bed

  drc_metadata_queue_s settings;
  bool has_taken_drc;

  bool is_mapped(uint32_t channel) const { return channel_map[channel] != 0; }
  bool is_inactive(uint32_t channel) const { return channel < element_count && !elements[channel].active; }
  bool is_sounding(uint32_t channel) const { return is_mapped(channel) || !is_inactive(channel); }
};

// The path knows only the block of the rates up to 48 kHz.
inline bool has_object_path(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate) {
  return info.max_objects > 0 && rate.block_length == kBaseBlockLength;
}

object_renderer_config_s object_renderer_config(const mivo_vr_init_info_s& info);
void carve_object_path(Carver& carver, const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate,
                       modules_s& modules);

bool is_served_object_input(const mivo_vr_state_s& state, uint32_t channels,
                            const side_metadata_frame_s& frame, uint32_t metadata_offset);

// Forgets the metadata of an earlier stream.
void object_stream_restart(mivo_vr_state_s& state);

// Puts `map` in force for a call with `outputs` channels, or none if it is null or not acceptable.
void channel_map_take(mivo_vr_state_s& state, const mivo_vr_channel_map_s* map, uint32_t outputs);
void channel_map_drop(mivo_vr_state_s& state);

}  // namespace mivo
