// Constant-power panning over a bed, one axis at a time: along each row of speakers, from row to row, and
// from the floor to the height layer.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "engine/spatial/objects/object_element.h"
#include "engine/spatial/objects/shaping.h"
#include "engine/spatial/objects/speaker_set.h"

namespace mivo {

// One per bed channel; those beyond the bed are 0.
using BedGains = std::array<float, kSpeakerCount>;

// The speakers at one height, row by row from the front and each row from the left.
struct pan_layer_s {
  static constexpr uint32_t kMaxRows = 8, kMaxSpeakers = 24;

  uint32_t rows;
  std::array<float, kMaxRows> row_y;
  std::array<uint32_t, kMaxRows + 1> row_start;
  std::array<float, kMaxSpeakers> x;
  std::array<uint32_t, kMaxSpeakers> channel;
};

struct pan_zone_s {
  pan_layer_s floor, height;
};

struct object_panner_s {
  static constexpr uint32_t kZones = 7;

  std::array<pan_zone_s, kZones> zones;                  // by mivo_vr_zone_e
  std::array<room_position_s, kSpeakerCount> positions;  // by bed channel
};

void object_panner_init(object_panner_s* panner, speaker_set_t set);

// The floor's and the height layer's shares of a point at height `z`.
std::pair<float, float> layer_shares(const pan_zone_s& zone, float z);

// Unit energy over all speakers.
BedGains position_pan(const object_panner_s& panner, room_position_s position);

// A point, or an object with size at its centre: in its zone, shaped, and with its gain.
BedGains object_point_pan(const object_panner_s& panner, const object_shaping_s& shaping,
                          const object_element_s& element);

inline float element_gain(const object_element_s& element) {
  return static_cast<float>(element.gain) * 0x1p-12f;
}

float bed_gains_norm(const BedGains& gains);
// Unit energy, unless the norm is below 1e-5.
BedGains bed_gains_normalised(BedGains gains);
BedGains bed_gains_scaled(BedGains gains, float factor);

}  // namespace mivo
