#include "engine/spatial/objects/size_spread.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <tuple>

#include "engine/spatial/objects/pan_law.h"

namespace mivo {
namespace {

// Sizes are Q15 and end at 32767: the largest that metadata carries counts as the full size.
constexpr float kFullSize = 32767 * 0x1p-15f;  // 0.9999695

// How far a full-size object reaches to either side of its centre, along each axis, in units of the room.
// From the middle of the room it fills it wall to wall with an eighth to spare; from a wall it fills five
// eighths of it.
constexpr float kFullReach = 0.625f;

// The spread joins the centre as a speaker joins its neighbour: by the sine of the size's share of a quarter
// turn, and the centre keeps the cosine. The law is held in steps of a turn of π/8, between which it is
// followed in a straight line, so that no sine is taken while objects move.
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;
constexpr float kSizeLawStep = std::numbers::pi_v<float> / 8;  // 0.3926991
static_assert(kSizeLawStep * size_law_s::kSteps == kQuarterTurn);

// The lines of one axis of the grid, evenly spaced from `first` over `span`: a step of 1/19 along x, 0.7/19
// along y and 1/34 along z.
template <uint32_t Lines>
struct grid_axis_s {
  float first, span;

  float line(uint32_t index) const { return first + span * static_cast<float>(index) / (Lines - 1); }
  float step() const { return span / (Lines - 1); }
};

constexpr grid_axis_s<kGridColumns> kAcross = {0, 1};
constexpr grid_axis_s<kGridRows> kDeep = {0.15f, 0.7f};
constexpr grid_axis_s<kGridLevels> kUp = {0, 1};

uint32_t layer_size(const pan_layer_s& layer) { return layer.row_start[layer.rows]; }

// The weights of an axis's lines for the span of the room from `from` to `to`. A point gives its two
// neighbouring lines their shares of a straight line between them; a span gives each line its mean share
// over the span, and the outer lines also what lies beyond them. They add up to 1 and move smoothly with
// the span.
template <uint32_t Lines>
std::array<float, Lines> line_weights(const grid_axis_s<Lines>& axis, float from, float to) {
  constexpr float kLast = Lines - 1, kLeastSpan = 1e-4f;  // in steps
  std::array<float, Lines> weights{};
  const float low = (from - axis.first) / axis.step(), high = (to - axis.first) / axis.step();
  if (high - low < kLeastSpan) {
    const float at = std::clamp(low, 0.0f, kLast);
    const uint32_t line = std::min(static_cast<uint32_t>(at), Lines - 2);
    weights[line] = static_cast<float>(line + 1) - at;
    weights[line + 1] = at - static_cast<float>(line);
    return weights;
  }

  weights.front() = std::max(std::min(high, 0.0f) - low, 0.0f);
  weights.back() = std::max(high - std::max(low, kLast), 0.0f);
  const float start = std::clamp(low, 0.0f, kLast), end = std::clamp(high, 0.0f, kLast);
  for (auto line = static_cast<uint32_t>(start); line + 1 < Lines && static_cast<float>(line) < end; ++line) {
    // Over the part [p, q] of the step after `line`, the next line's share rises from p to q.
    const float p = std::max(start - static_cast<float>(line), 0.0f),
                q = std::min(end - static_cast<float>(line), 1.0f);
    const float rising = (q * q - p * p) / 2;
    weights[line] += q - p - rising;
    weights[line + 1] += rising;
  }
  const float total = high - low;
  for (float& weight : weights) weight /= total;
  return weights;
}

template <size_t Lines>
float weighted_power(const std::array<float, Lines>& weights, const std::array<float, Lines>& powers) {
  float sum = 0;
  for (size_t line = 0; line < Lines; ++line) sum += weights[line] * powers[line];
  return sum;
}

float square(float value) { return value * value; }

grid_weights_s speaker_weights(const pan_zone_s& zone, const pan_layer_s& layer, uint32_t row,
                               uint32_t index) {
  grid_weights_s weights{};
  const uint32_t first = layer.row_start[row];
  const auto row_x = std::span(layer.x).subspan(first, layer.row_start[row + 1] - first);
  for (uint32_t column = 0; column < kGridColumns; ++column) {
    pan_along(row_x, kAcross.line(column), [&](size_t speaker, float gain) {
      if (first + speaker == index) weights.x[column] = square(gain);
    });
  }
  for (uint32_t line = 0; line < kGridRows; ++line) {
    pan_along(std::span(layer.row_y).first(layer.rows), kDeep.line(line), [&](size_t other, float gain) {
      if (other == row) weights.y[line] = square(gain);
    });
  }
  const bool is_height = &layer == &zone.height;
  for (uint32_t level = 0; level < kGridLevels; ++level) {
    const auto [floor, height] = layer_shares(zone, kUp.line(level));
    weights.z[level] = square(is_height ? height : floor);
  }
  return weights;
}

// The mean size of an object with size, or its one size when all three are equal. A point has none.
float object_size(const object_element_s& element) {
  if (element.type != kElementSized) return 0;
  const auto [x, y, z] = element.size;
  const float size = x == y && y == z ? static_cast<float>(x) : static_cast<float>(x + y + z) / 3;
  return size * 0x1p-15f;
}

}  // namespace

grid_weights_s* panning_grid_carve(Carver& carver, speaker_set_t set) {
  object_panner_s layout{};
  object_panner_init(&layout, set);
  uint32_t speakers = 0;
  for (const pan_zone_s& zone : layout.zones) speakers += layer_size(zone.floor) + layer_size(zone.height);
  return carver.take<grid_weights_s>(speakers);
}

void panning_grid_build(object_panner_s* panner, grid_weights_s* grid) {
  size_law_s& law = panner->size_law;
  for (uint32_t step = 0; step <= size_law_s::kSteps; ++step) {
    const float turn = static_cast<float>(step) * kSizeLawStep;
    std::tie(law.centre[step], law.spread[step]) = crossfade(turn / kQuarterTurn);
  }

  for (pan_zone_s& zone : panner->zones) {
    zone.grid = grid;
    for (const pan_layer_s* layer : {&zone.floor, &zone.height}) {
      for (uint32_t row = 0; row < layer->rows; ++row) {
        for (uint32_t index = layer->row_start[row]; index < layer->row_start[row + 1]; ++index)
          *grid++ = speaker_weights(zone, *layer, row, index);
      }
    }
  }
}

BedGains object_size_spread(const object_panner_s& panner, const pan_zone_s& zone,
                            const object_element_s& element, room_position_s position,
                            const BedGains& at_centre) {
  const float share = std::min(object_size(element), kFullSize) / kFullSize;
  if (!(share > 0)) return at_centre;

  // The box that the object fills, within the room; without height it stays at ear level.
  const float reach = kFullReach * share;
  const auto box = [&]<uint32_t Lines>(const grid_axis_s<Lines>& axis, float centre, float along) {
    return line_weights(axis, std::max(centre - along, 0.0f), std::min(centre + along, 1.0f));
  };
  const auto across = box(kAcross, position.x, reach), deep = box(kDeep, position.y, reach);
  const auto up = box(kUp, position.z, element.has_height ? reach : 0);

  // Each speaker takes the mean of its power over the grid points in the box, and the powers add up to 1.
  BedGains spread{};
  const grid_weights_s* weights = zone.grid;
  for (const pan_layer_s* layer : {&zone.floor, &zone.height}) {
    for (uint32_t index = 0; index < layer_size(*layer); ++index, ++weights) {
      spread[layer->channel[index]] =
          std::sqrt(weighted_power(across, weights->x) * weighted_power(deep, weights->y) *
                    weighted_power(up, weights->z));
    }
  }

  const size_law_s& law = panner.size_law;
  const float place = share * size_law_s::kSteps;
  const uint32_t step = std::min(static_cast<uint32_t>(place), size_law_s::kSteps - 1);
  const float onward = place - static_cast<float>(step);
  const float centre_gain = law.centre[step] + (law.centre[step + 1] - law.centre[step]) * onward;
  const float spread_gain = law.spread[step] + (law.spread[step + 1] - law.spread[step]) * onward;
  BedGains gains{};
  for (uint32_t channel = 0; channel < kSpeakerCount; ++channel)
    gains[channel] = centre_gain * at_centre[channel] + spread_gain * spread[channel];
  return bed_gains_normalised(gains);
}

}  // namespace mivo
