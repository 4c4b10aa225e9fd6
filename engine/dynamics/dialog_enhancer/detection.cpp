/*
 * Keeps the measures that separate speech from background: smoothed levels, a floor for each band
 * and a figure for how much the spectrum changes. The tracked levels feed the floors, which take
 * one of two routes: with steering, the given speech value sets how slowly they rise; without it,
 * the spread of recent levels does. The spectral change is computed apart from the floors, from
 * band powers. The rings count calls, not time, so each state must be advanced once per block.
 */
#include "engine/dynamics/dialog_enhancer/detection.h"

#include <bit>
#include <cmath>
#include <numeric>

namespace mivo {
namespace {

template <uint32_t kCapacity>
const BandRow& dialog_enhancer_ring_push(dialog_mean_ring_s<kCapacity>& ring, uint32_t length,
                                         const BandRow& row) {
  // After `length` pushes the lap sum covers just the rows held, so it can replace the running
  // mean. Until the first lap ends, missing rows count as zeros: with a length of 4, a first row
  // of -0.4 gives a mean of -0.1.
  const float share = 1 / static_cast<float>(length);
  const BandRow oldest = ring.rows.push(row, length);
  ring.lap_mean = map_bands([&](f32x4 sum, f32x4 value) { return sum + value * share; }, ring.lap_mean, row);
  if (ring.rows.has_just_wrapped()) {
    ring.mean = std::exchange(ring.lap_mean, {});
  } else {
    ring.mean = map_bands([&](f32x4 mean, f32x4 value, f32x4 old) { return mean + (value - old) * share; },
                          ring.mean, row, oldest);
  }
  return ring.mean;
}

// The sums of `term(values, first band)`. Unrolled, they stay in registers.
template <typename Term>
BandRow sum_over_rows(std::span<const BandRow> rows, Term term) {
  std::array<f32x4, kMaxBands / kLanes> sums{};
  for (const BandRow& row : rows) {
#pragma GCC unroll 5
    for (uint32_t band = 0; band < kMaxBands; band += kLanes)
      sums[band / kLanes] += term(load4(&row[band]), band);
  }
  return std::bit_cast<BandRow>(sums);
}

// Half the standard deviation of each band.
BandRow dialog_enhancer_band_history_distance(std::span<const BandRow> history, const BandRow& mean) {
  const BandRow squares = sum_over_rows(history, [&](f32x4 value, uint32_t band) {
    const f32x4 distance = load4(&mean[band]) - value;
    return distance * distance;
  });
  // Divides by one less than the number of rows, so the history needs at least two.
  const float scale = 0.5f / std::sqrt(static_cast<float>(history.size() - 1));
  return map_bands([&](f32x4 sum) { return scale * sqrt4(sum); }, squares);
}

BandRow steered_floors(const BandRow& floors, const dialog_floor_table_s& table, const BandRow& tracked,
                       float speech) {
  // A floor 10 dB above the level comes down by 1 dB in the first block.
  constexpr float kFallKeep = 0.9f;
  const float rise_keep = table.steered_keep + table.steered_range * speech;
  return map_bands(
      [&](f32x4 floor, f32x4 level) {
        return blend(floor <= level ? splat(rise_keep) : splat(kFallKeep), floor, level);
      },
      floors, tracked);
}

// The floor rises to a steady band within a second, and hardly at all to a fluctuating one.
BandRow unsteered_floors(dialog_detector_s& detector, const dialog_floor_table_s& table,
                         const BandRow& tracked) {
  // The distances are half deviations, so these limits stand for standard deviations of 1 and 3
  // dB.
  constexpr float kSteady = level_from_db(0.5), kFluctuating = level_from_db(1.5), kKeepScale = 2.03125f;
  const BandRow& mean = dialog_enhancer_ring_push(detector.history, table.history_blocks, tracked);
  const BandRow distance =
      dialog_enhancer_band_history_distance(detector.history.rows.values(table.history_blocks), mean);
  const auto follow = [&](f32x4 floor, f32x4 level, f32x4 deviation) {
    const f32x4 keep =
        (clamp4(deviation, kSteady, kFluctuating) * table.keep_slope + table.keep_offset) * kKeepScale;
    // The `min4` lets the floor drop to a lower level at once; `keep` slows just the rise.
    return min4(level, blend(keep, floor, level));
  };
  return map_bands(follow, detector.floors, tracked,
                   dialog_enhancer_ring_push(detector.deviations, table.deviation_blocks, distance));
}

}  // namespace

void dialog_enhancer_level_track(BandRow& tracked, const dialog_tracking_table_s& table,
                                 const BandRow& levels, float offset) {
  constexpr float kLowestLevel = level_from_db(-120), kSmallStep = level_from_db(2),
                  kLargeStep = level_from_db(10);
  const auto track = [&](f32x4 previous, f32x4 level) {
    const f32x4 step = max4(level + offset, splat(kLowestLevel)) - previous;
    // The first 2 dB of a step add nothing and the size stops growing at 10 dB, so a 5 dB step
    // counts as 3 dB and a 30 dB step as 8 dB.
    const f32x4 size = clamp4(abs4(step) - kSmallStep, 0, kLargeStep - kSmallStep);
    const auto share = [&](const dialog_tracking_speed_s& speed) {
      return 256 * size * size * speed.square + 4 * size * speed.linear + speed.base;
    };
    return previous + (step < 0 ? share(table.fall) : share(table.rise)) * step;
  };
  tracked = map_bands(track, tracked, levels);
}

const BandRow& dialog_enhancer_detect(dialog_detector_s& detector, const dialog_floor_table_s& table,
                                      const BandRow& tracked, std::optional<float> steered_speech) {
  // With steering the history rings stand still, and they go on from their old rows when it ends.
  const BandRow floors = steered_speech ? steered_floors(detector.floors, table, tracked, *steered_speech)
                                        : unsteered_floors(detector, table, tracked);
  return detector.floors = map_bands([](f32x4 floor) { return max4(floor, splat(kLowestFloor)); }, floors);
}

float dialog_enhancer_band_change(dialog_band_change_s& unit, uint32_t window, const BandRow& powers) {
  unit.powers.push(powers, window);
  const BandRow now = sum_over_rows(unit.powers.values(window), [](f32x4 power, uint32_t) { return power; });
  // This is the sum pushed `window` blocks ago, so the two windows adjoin without sharing a block:
  // with a window of 8, `now` covers the last 8 blocks and `before` the 8 ahead of them.
  const BandRow before = unit.window_sums.push(now, window);

  // In double precision: the squares span more than a float's range.
  double shared = 0, total = 0;
  for (uint32_t band = 0; band < kMaxBands; ++band) {
    const double a = before[band], b = now[band];
    shared += a * b;
    total += a * a + b * b;
  }
  const uint32_t length = dialog_band_change_s::kWindowsAveraged * window;
  // The difference is 0 for equal spectra and 1 for spectra with no band in common; the same shape
  // at twice the power gives 1 - 4 / 5 = 0.2. At least one window must hold some power, or this
  // divides zero by zero.
  unit.differences.push(static_cast<float>(1 - 2 * shared / total), length);
  // Summed in the ring's order. std::reduce may group the terms as it likes: GCC's library adds them in
  // fours, Clang's one by one, and the two DLLs then part by a rounding.
  const auto differences = unit.differences.values(length);
  const float mean =
      std::accumulate(differences.begin(), differences.end(), 0.0f) / static_cast<float>(length);

  constexpr float kKeep = 0.99f;
  // A mean of 0 maps to -1, 0.25 to 0, and 0.5 or more to 1.
  return unit.change = blend(kKeep, unit.change, 4 * std::min(mean, 0.5f) - 1);
}

}  // namespace mivo
