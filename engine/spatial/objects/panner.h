// Constant-power panning over a bed, one axis at a time: along each row of speakers, from row to row, and
// from the floor to the height layer.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "engine/core/base/memory.h"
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

// A grid of positions across the room, over which objects with size are spread: its lines run wall to wall
// along x and z, and along y over the middle 70 % of the depth, from 0.15 to 0.85.
inline constexpr uint32_t kGridColumns = 20, kGridRows = 20, kGridLevels = 35;

// The power that one speaker takes at each line of the grid, axis by axis. At the grid point (i, j, k) it
// takes x[i] * y[j] * z[k], the square of its gain from the point panning there.
struct grid_weights_s {
  std::array<float, kGridColumns> x;
  std::array<float, kGridRows> y;
  std::array<float, kGridLevels> z;
};

struct pan_zone_s {
  pan_layer_s floor, height;
  const grid_weights_s* grid;  // one per speaker, the floor's and then the height's; null without spreading
};

// How much of the centre and of the spread an object of some size takes, from none to full size.
struct size_law_s {
  static constexpr uint32_t kSteps = 4;

  std::array<float, kSteps + 1> centre, spread;
};

struct object_panner_s {
  static constexpr uint32_t kZones = 7;

  std::array<pan_zone_s, kZones> zones;                  // by mivo_vr_zone_e
  std::array<room_position_s, kSpeakerCount> positions;  // by bed channel
  size_law_s size_law;                                   // with spreading
};

// With a grid, from panning_grid_carve over the same set, objects with size are spread over it. Without
// one they sound from their centre.
void object_panner_init(object_panner_s* panner, speaker_set_t set, grid_weights_s* grid = nullptr);

// The floor's and the height layer's shares of a point at height `z`.
std::pair<float, float> layer_shares(const pan_zone_s& zone, float z);

// Room for the grids of every zone of `set`, counted or taken by `carver`.
grid_weights_s* panning_grid_carve(Carver& carver, speaker_set_t set);

// Fills `grid` and hands it to the zones.
void panning_grid_build(object_panner_s* panner, grid_weights_s* grid);

// Unit energy over all speakers.
BedGains position_pan(const object_panner_s& panner, room_position_s position);

// A point, or an object with size, at its centre or spread over the grid: in its zone, shaped, and with its
// gain.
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
