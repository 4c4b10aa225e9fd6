/*
 * Turns an element's place in the room into a level correction, and bends its x and y along curves
 * of two straight lines. The mode in the shaping settings decides: one gain law or none applies,
 * and positions are bent in the edge mode only. Those curves take records of the kind that
 * warp_record_from_shape makes. The layout factor stands apart, as it works from a speaker's
 * number instead of a position. Nothing here keeps state between calls.
 */
#include "engine/spatial/objects/shaping.h"

#include <algorithm>
#include <cmath>

#include "engine/primitives/elementary.h"

namespace mivo {
namespace {

// Nothing this close to a wall is moved.
constexpr float kWallMargin = 0.05f;

// The factor is log2(10) / 20, which makes this an amplitude gain: 6.02 dB gives an exponent of 1
// and a gain of 2.
float gain_from_db(float db) {
  constexpr float kOctavesPerDb = 0.1660964f;
  return elementary::exp2(db * kOctavesPerDb);
}

float unit_clamp(float value) { return std::clamp(value, 0.0f, 1.0f); }

float warp_line(const warp_record_s& record, float coordinate) {
  return coordinate < 0.5f ? record.low_slope * coordinate + record.low_offset
                           : record.high_slope * (coordinate - 0.5f) + record.high_offset;
}

// By `front` at depth 0, by `back` at depth 1.
float warp(float coordinate, const warp_record_s& front, const warp_record_s& back, float depth) {
  if (coordinate <= kWallMargin || coordinate >= 1 - kWallMargin) return coordinate;
  // The high slope alone tells an unbent record, since each nonzero shape in range gives slopes
  // other than 1.
  if (front.high_slope == 1 && back.high_slope == 1) return coordinate;
  return (1 - depth) * warp_line(front, coordinate) + depth * warp_line(back, coordinate);
}

}  // namespace

float object_height_gain(room_position_s position, float db) {
  const float behind = unit_clamp(position.y / 0.6f);
  const float above = unit_clamp((position.z - 0.2f) / 0.8f);
  // The shares are added before the cap, so y = 0.3 with z = 0.6 gives 0.5 + 0.5 and already the
  // full `db`.
  return gain_from_db(unit_clamp(behind + above) * db);
}

float object_edge_gain(const edge_levels_s& levels, room_position_s position) {
  const auto [x, y, z] = position;
  // The centre level holds in full up to 0.05 from the middle of the front wall and is gone at
  // 0.15. At x = 0.5, y = 0.1, z = 0 half of it counts, with a fifth of the back level.
  const float from_centre = std::max({std::abs(x - 0.5f), y, std::abs(z)}) - kWallMargin;
  const float centre_db = (1 - unit_clamp(10 * from_centre)) * levels.centre;
  const float floor_db = std::min(2 * y, 1.0f) * levels.back;
  return gain_from_db(floor_db * (1 - z) + levels.top * z + centre_db);
}

float object_shaping_gain(const object_shaping_s& shaping, room_position_s position) {
  switch (shaping.mode) {
    case kShapeByHeight: return object_height_gain(position, shaping.height_db);
    case kShapeByEdges: return object_edge_gain(shaping.edges, position);
    default: return 1;
  }
}

warp_record_s warp_record_from_shape(int32_t shape) {
  constexpr int32_t kStrongestShape = 16;
  constexpr float kLeastSlope = 0.11111111f, kSlopeRange = 0.8888889f;  // from a ninth up to 1
  if (shape == 0) return {};
  const float shallow =
      static_cast<float>(kStrongestShape - std::abs(shape)) / kStrongestShape * kSlopeRange + kLeastSlope;
  const float steep = 2 - shallow;
  // The offset makes the lines cross the margins at their own coordinate, so that no jump arises
  // where warp stops moving things. Shape 16 has slopes 1.889 and 0.111 and offset 0.044: 0.05 and
  // 0.95 stay, while 0.5 goes to 0.9.
  const float offset = kWallMargin - kWallMargin * shallow;
  return shape > 0 ? warp_record_s{steep, -offset, shallow, steep / 2 - offset}
                   : warp_record_s{shallow, offset, steep, shallow / 2 + offset};
}

room_position_s object_warp(const object_shaping_s& shaping, room_position_s position) {
  if (shaping.mode != kShapeByEdges) return position;
  return {warp(position.x, shaping.warp_x, shaping.warp_x, position.y),
          warp(position.y, shaping.warp_x, shaping.warp_y, position.y), position.z};
}

float layout_row_factor(uint32_t speakers, uint32_t index, float rear_db) {
  const uint32_t front = std::max(speakers / 6, 1u), transition = speakers / 9;
  const uint32_t distance = index < speakers ? std::min(index, speakers - index) : UINT32_MAX;
  if (distance <= front) return 1;
  // This must come before the division, because fewer than 9 speakers have a transition of 0. An
  // index outside the layout ends here too, by its huge distance. With 36 speakers the front is 6
  // and the transition 4, so distance 8 gets half of `rear_db`.
  if (distance - front >= transition) return gain_from_db(rear_db);
  return gain_from_db(rear_db * static_cast<float>(distance - front) / static_cast<float>(transition));
}

}  // namespace mivo
