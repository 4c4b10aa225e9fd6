// One float per processing band, and what the dynamics modules all do with such rows.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/core/base/geometry.h"
#include "engine/core/base/level_math.h"
#include "engine/primitives/simd.h"

namespace mivo {

inline constexpr uint32_t kMaxChannelGroups = 3;

// With 19 bands the last value is padding: finite, and left out of every sum and extreme.
using BandRow = PerBand<float>;

constexpr BandRow filled_row(float value) {
  BandRow row{};
  row.fill(value);
  return row;
}

// `head`, with its last value repeated up to the highest band.
constexpr BandRow row_held_from(std::initializer_list<float> head) {
  BandRow row = filled_row(*(head.end() - 1));
  std::copy(head.begin(), head.end(), row.begin());
  return row;
}

inline BandRow row_from(const float* values, uint32_t bands, float padding) {
  BandRow row = filled_row(padding);
  std::copy_n(values, bands, row.begin());
  return row;
}

// The row of `operation(a[band], b[band], ...)`, which is given four bands at a time.
template <typename Operation, typename... Rows>
inline BandRow map_bands(Operation operation, const Rows&... rows) {
  BandRow result;
  for (uint32_t band = 0; band < kMaxBands; band += kLanes)
    store4(&result[band], operation(load4(&rows[band])...));
  return result;
}

inline float row_sum(const BandRow& row, uint32_t bands) {
  float sum = 0;
  for (uint32_t band = 0; band < bands; ++band) sum += row[band];
  return sum;
}

inline float row_max(const BandRow& row, uint32_t bands, float at_least) {
  for (uint32_t band = 0; band < bands; ++band) at_least = std::max(at_least, row[band]);
  return at_least;
}

// The level of all bands' summed powers.
inline float row_total_level(const BandRow& levels, uint32_t bands) {
  float total = kSilentLevel;
  for (uint32_t band = 0; band < bands; ++band) total = level_soft_max(total, levels[band]);
  return total;
}

// The linear powers of levels taken relative to `reference`.
inline BandRow row_powers(const BandRow& levels, float reference) {
  return map_bands([&](f32x4 level) { return exp2_approx((level - reference) * (2 * kOctavesPerLevel)); },
                   levels);
}

// One step of a one-pole smoother, for floats or vectors: `keep` is the share of the state that stays.
template <typename Keep, typename State, typename Input>
inline State blend(Keep keep, State state, Input input) {
  return keep * state + (1 - keep) * input;
}

// A module's answer for one group or channel. The levels take it too, for the modules that follow.
inline void add_band_gains(const BandRow& row, uint32_t group, mivo_vr_band_levels_s* levels,
                           mivo_vr_band_gains_s* gains) {
  for (uint32_t band = 0; band < levels->columns; ++band) {
    levels->data[group][band] += row[band];
    gains->data[group][band] += row[band];
  }
}

// Adds level130 gains to the meter's db16 sums, if there are any.
inline void add_to_display(const BandRow& row, uint32_t bands, int32_t* display) {
  for (uint32_t band = 0; display && band < bands; ++band) display[band] += db16_from_level(row[band]);
}

}  // namespace mivo
