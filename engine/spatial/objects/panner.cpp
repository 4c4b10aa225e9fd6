/*
 * Pans a room position over a bed by sharing it between floor and height, then between two rows,
 * then between two speakers in each row. object_panner_init sorts the bed's speakers into such
 * layers once for every zone, and the pan functions only read them. object_point_pan is the full
 * path for an element: it warps the position, pans, spreads or snaps it, and scales the result.
 * Each crossfade keeps the power constant, so a plain point has unit energy as long as its zone
 * has speakers to take it.
 */
#include "engine/spatial/objects/panner.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/mivo_vr.h"
#include "engine/primitives/vector_ops.h"
#include "engine/spatial/objects/pan_law.h"
#include "engine/spatial/objects/size_spread.h"

namespace mivo {
namespace {

constexpr speaker_set_t kFrontHeights = speaker_pairs({kSpeakerTopFrontLeft, kSpeakerTopForwardLeft});
constexpr speaker_set_t kHeights =
    kFrontHeights | speaker_pairs({kSpeakerTopMiddleLeft, kSpeakerTopRearwardLeft, kSpeakerTopBackLeft});
constexpr speaker_set_t kFront =
    speaker_pairs({kSpeakerLeft, kSpeakerOuterScreenLeft, kSpeakerInnerScreenLeft}) |
    speaker_bit(kSpeakerCentre);
constexpr speaker_set_t kWides = speaker_pairs({kSpeakerWideLeft});
constexpr speaker_set_t kMainSides = speaker_pairs({kSpeakerSideLeft});
constexpr speaker_set_t kSides =
    kMainSides | speaker_pairs({kSpeakerForwardSideLeft, kSpeakerRearwardSideLeft});
constexpr speaker_set_t kBackWall =
    speaker_pairs({kSpeakerBackLeft, kSpeakerOuterBackLeft, kSpeakerInnerBackLeft}) |
    speaker_bit(kSpeakerBackCentre);
constexpr speaker_set_t kBack = kBackWall | speaker_pairs({kSpeakerFarSideLeft});
constexpr speaker_set_t kFloor = kFront | kWides | kSides | kBack;

// The result may name speakers that the bed lacks, since build_layer intersects it with the bed's
// set.
speaker_set_t zone_speakers(uint32_t zone, speaker_set_t set) {
  // Without back speakers the sides stand in for them.
  const speaker_set_t stand_ins = set & kBack & ~speaker_bit(kSpeakerBackCentre) ? 0 : kMainSides;
  const speaker_set_t centre =
      has_speaker(set, kSpeakerCentre) ? speaker_bit(kSpeakerCentre) : speaker_pairs({kSpeakerLeft});
  switch (zone) {
    case MIVO_VR_ZONE_NO_BACK: return kHeights | kFront | kWides | kSides;
    case MIVO_VR_ZONE_NO_SIDES: return kHeights | kFront | kBack | stand_ins;
    case MIVO_VR_ZONE_CENTRE_AND_BACK: return kHeights | centre | kBackWall | stand_ins;
    case MIVO_VR_ZONE_FRONT: return kHeights | kFront;
    // A bed with neither sides nor backs falls back to the whole floor, since the zone would
    // otherwise have no floor speakers.
    case MIVO_VR_ZONE_SURROUND: return kHeights | (set & (kSides | kBack) ? kSides | kBack : kFloor);
    case MIVO_VR_ZONE_STAGE: return kFrontHeights | kFront | kWides;
    default: return kHeights | kFloor;
  }
}

// Elements number the zones in their own way.
uint32_t zone_from_code(uint32_t code) {
  constexpr std::array kZones = {MIVO_VR_ZONE_ALL,     MIVO_VR_ZONE_FRONT,           MIVO_VR_ZONE_NO_SIDES,
                                 MIVO_VR_ZONE_NO_BACK, MIVO_VR_ZONE_CENTRE_AND_BACK, MIVO_VR_ZONE_SURROUND,
                                 MIVO_VR_ZONE_STAGE};
  // Codes beyond the table allow every speaker.
  return code < kZones.size() ? kZones[code] : MIVO_VR_ZONE_ALL;
}

// Reads the panner's positions, which therefore have to be filled in first.
pan_layer_s build_layer(const object_panner_s& panner, speaker_set_t set, speaker_set_t members) {
  constexpr float kRowDepth = 0.01f;
  pan_layer_s layer{};
  const auto order = [&](uint32_t channel) {
    // Compares depth first and then x, so the sort yields rows from front to back, each from left
    // to right.
    return std::pair(panner.positions[channel].y, panner.positions[channel].x);
  };
  uint32_t count = 0;
  for (uint32_t speaker = 0; speaker < kSpeakerCount; ++speaker) {
    if (!has_speaker(set & members, speaker)) continue;
    const uint32_t channel = bed_index(set, speaker);
    uint32_t place = count++;
    // Insertion sort: entries that belong after the new channel move up one place until its own is
    // free.
    for (; place > 0 && order(channel) < order(layer.channel[place - 1]); --place)
      layer.channel[place] = layer.channel[place - 1];
    layer.channel[place] = channel;
  }

  for (uint32_t index = 0; index < count; ++index) {
    const room_position_s& position = panner.positions[layer.channel[index]];
    // A speaker joins the current row if it lies less than 0.01 behind the row's first speaker.
    // This also keeps row_y strictly rising, as pan_along needs.
    if (index == 0 || position.y - layer.row_y[layer.rows - 1] >= kRowDepth)
      layer.row_y[layer.rows++] = position.y;
    layer.x[index] = position.x;
    // Keeps the end of the open row up to date, which is also the start of the next. A row of 3
    // and a row of 2 leave 0, 3, 5.
    layer.row_start[layer.rows] = index + 1;
  }
  return layer;
}

void add_layer(BedGains& gains, const pan_layer_s& layer, room_position_s position, float layer_gain) {
  // pan_along reads the first and last stop, so it must not be given an empty layer.
  if (layer.rows == 0) return;
  pan_along(std::span(layer.row_y).first(layer.rows), position.y, [&](size_t row, float row_gain) {
    const uint32_t first = layer.row_start[row];
    pan_along(std::span(layer.x).subspan(first, layer.row_start[row + 1] - first), position.x,
              [&](size_t index, float gain) {
                // The gains of the axes multiply. A point midway between two rows and two columns
                // gives four speakers 0.707 * 0.707 = 0.5 each, an energy of 4 * 0.25 = 1. Adding
                // lets several points share one set of gains.
                gains[layer.channel[first + index]] += gain * row_gain * layer_gain;
              });
  });
}

void add_point(BedGains& gains, const pan_zone_s& zone, room_position_s position) {
  const auto [floor_gain, height_gain] = layer_shares(zone, position.z);
  if (floor_gain > 0) add_layer(gains, zone.floor, position, floor_gain);
  if (height_gain > 0) add_layer(gains, zone.height, position, height_gain);
}

// Gives a point to its loudest speaker, and moves it there, if that is near.
void snap(BedGains& gains, const object_panner_s& panner, room_position_s& position) {
  // A distance of 0.2. Offsets of 0.1 and 0.1 give 0.02 and snap; 0.1 and 0.2 give 0.05 and leave
  // the pan as it was.
  constexpr float kReachSquared = 0.04f;
  const auto loudest = static_cast<size_t>(std::ranges::max_element(gains) - gains.begin());
  const room_position_s speaker = panner.positions[loudest];
  const float dx = position.x - speaker.x, dy = position.y - speaker.y, dz = position.z - speaker.z;
  if (gains[loudest] == 0 || dx * dx + dy * dy + dz * dz >= kReachSquared) return;
  gains = {};
  gains[loudest] = 1;
  // The caller reads the moved position afterwards, so the shaping gain is that of the speaker's
  // place.
  position = speaker;
}

// Two points, `width` to either side as far as the nearer wall allows.
BedGains object_spread(const pan_zone_s& zone, room_position_s position, float width) {
  const auto [x, y, z] = position;
  // The same reach on both sides keeps the pair centred on x. At x = 0.1 a width of 0.3 shrinks to
  // 0.1, which puts the points at 0 and 0.2.
  const float reach = std::min({width, x, 1 - x});
  BedGains gains{};
  add_point(gains, zone, {std::max(0.0f, x - reach), y, z});
  add_point(gains, zone, {std::min(1.0f, x + reach), y, z});
  // Where both points feed the same speaker their gains add up. At a wall they coincide and would
  // give twice the gain of one point.
  return bed_gains_normalised(gains);
}

}  // namespace

void object_panner_init(object_panner_s* panner, speaker_set_t set, grid_weights_s* grid) {
  panner->positions = {};
  for (uint32_t speaker = 0; speaker < kSpeakerCount; ++speaker) {
    if (has_speaker(set, speaker))
      panner->positions[bed_index(set, speaker)] = speaker_position(set, speaker);
  }
  for (uint32_t zone = 0; zone < object_panner_s::kZones; ++zone) {
    // The zone index is the mivo_vr_zone_e value, which is how the pan functions look a zone up.
    const speaker_set_t allowed = zone_speakers(zone, set);
    panner->zones[zone] = {build_layer(*panner, set, allowed & kFloor),
                           build_layer(*panner, set, allowed & kHeights), nullptr};
  }
  panner->size_law = {};
  // Comes last because the zones start with a null grid, and the grid's weights are those of the
  // panning set up above. Zones left without a grid skip the size spread.
  if (grid) panning_grid_build(panner, grid);
}

std::pair<float, float> layer_shares(const pan_zone_s& zone, float z) {
  // The largest value below 1 in Q15, so a full-scale height goes wholly to the height layer
  // instead of leaving a trace on the floor.
  constexpr float kCeiling = 32767 * 0x1p-15f;
  // Without height speakers the floor takes everything, so raised objects lose no power.
  if (zone.height.rows == 0 || z <= 0) return {1.0f, 0.0f};
  if (z >= kCeiling) return {0.0f, 1.0f};
  return crossfade(z);
}

BedGains position_pan(const object_panner_s& panner, room_position_s position) {
  BedGains gains{};
  add_point(gains, panner.zones[MIVO_VR_ZONE_ALL], position);
  return gains;
}

BedGains object_point_pan(const object_panner_s& panner, const object_shaping_s& shaping,
                          const object_element_s& element) {
  const pan_zone_s& zone = panner.zones[zone_from_code(element.zone)];
  // Snapping wins over a forced spread, and either of them bypasses the spread by size.
  const auto [snaps, spread] = element.force_flags;
  const bool is_shaped = element.mix_entry == 0;
  room_position_s position = room_position_from_q15(element.x, element.y, element.has_height ? element.z : 0);
  // Warping comes before panning, so that the speakers and the shaping gain below both follow the
  // warped position.
  if (is_shaped) position = object_warp(shaping, position);

  BedGains gains{};
  if (spread > 0 && !snaps) {
    // The spread is in Q15: 16384 means a width of 0.5 to either side.
    gains = object_spread(zone, position, static_cast<float>(spread) * 0x1p-15f);
  } else {
    add_point(gains, zone, position);
    if (snaps) {
      snap(gains, panner, position);
    } else if (zone.grid) {
      gains = object_size_spread(panner, zone, element, position, gains);
    }
  }
  return bed_gains_scaled(gains,
                          element_gain(element) * (is_shaped ? object_shaping_gain(shaping, position) : 1));
}

// Runs over the whole array and not just the bed's channels, so the unused entries have to be 0.
float bed_gains_norm(const BedGains& gains) { return std::sqrt(vec_energy(gains.data(), 0, kSpeakerCount)); }

BedGains bed_gains_normalised(BedGains gains) {
  constexpr float kLeastNorm = 1e-5f;
  // The floor on the norm keeps silence silent without dividing by 0. Gains with a norm of 1e-6
  // are divided by 1e-5 and end with a norm of 0.1.
  const float norm = std::max(bed_gains_norm(gains), kLeastNorm);
  // The limit stops rounding from lifting a lone speaker above 1.
  for (float& gain : gains) gain = std::min(gain / norm, 1.0f);
  return gains;
}

BedGains bed_gains_scaled(BedGains gains, float factor) {
  for (float& gain : gains) gain *= factor;
  return gains;
}

}  // namespace mivo
