// Optional corrections of an element's level and position for the shape of the room.
#pragma once

#include <cstdint>

#include "engine/spatial/objects/speaker_set.h"

namespace mivo {

// In dB.
struct edge_levels_s {
  float back;
  float top;
  float centre;  // around the centre speaker
};

// Two straight lines that meet in the middle of an axis, each as its slope and its value at its start.
struct warp_record_s {
  float low_slope = 1, low_offset = 0;
  float high_slope = 1, high_offset = 0.5f;
};

enum shaping_mode_e : uint32_t { kShapeByHeight, kShapeNone, kShapeByEdges };

// No metadata selects a mode: the engine's renderers stay at these defaults.
struct object_shaping_s {
  shaping_mode_e mode = kShapeNone;
  float height_db = 0;
  edge_levels_s edges{};
  warp_record_s warp_x, warp_y;  // with kShapeByEdges
  float layout_rear_db = 0;      // for the rear speakers of a layout family
};

// The full `db` behind the listener or overhead, none on the screen.
float object_height_gain(room_position_s position, float db);
float object_edge_gain(const edge_levels_s& levels, room_position_s position);

// Whichever of the two the mode asks for, or 1.
float object_shaping_gain(const object_shaping_s& shaping, room_position_s position);

// `shape` is -16..16; a positive one moves the middle of the axis toward its far end.
warp_record_s warp_record_from_shape(int32_t shape);
room_position_s object_warp(const object_shaping_s& shaping, room_position_s position);

// The gain of speaker `index` of a layout family of `speakers`, which run from the front round the room.
float layout_row_factor(uint32_t speakers, uint32_t index, float rear_db);

}  // namespace mivo
