/*
 * Smooths band levels over time and spreads band gains across frequency. Both handle kLanes bands
 * at a time and run over the full kMaxBands row, whatever the number of bands in use.
 */
#include "engine/dynamics/leveler/band_filters.h"

namespace mivo {

void volume_leveler_band_smooth(BandRow& state, const BandRow& levels, bool jump,
                                const band_smoother_coefs_s& usual, const band_smoother_coefs_s& steep,
                                float steep_rise) {
  if (jump) {
    state = levels;
    return;
  }
  for (uint32_t band = 0; band < kMaxBands; band += kLanes) {
    const f32x4 previous = load4(&state[band]), level = load4(&levels[band]);
    const i32x4 is_steep = level - previous > steep_rise;
    const auto coefficient = [&](BandRow band_smoother_coefs_s::*row) {
      return is_steep ? load4(&(steep.*row)[band]) : load4(&(usual.*row)[band]);
    };
    const f32x4 keep =
        previous < level ? coefficient(&band_smoother_coefs_s::rise_keep) : load4(&usual.fall_keep[band]);
    // Two limits hold the result up: from -0.2 toward -0.6 with a fall_step of -0.01, it goes no
    // lower than -0.21 in this block.
    const f32x4 lowest = max4(previous + coefficient(&band_smoother_coefs_s::fall_step),
                              level + coefficient(&band_smoother_coefs_s::rise_lag));
    store4(&state[band], max4(blend(keep, previous, level), max4(lowest, splat(kSilentLevel))));
  }
}

BandRow volume_leveler_band_spread(const band_spread_filter_s& filter, const BandRow& gains) {
  constexpr uint32_t kReach = kSpreadTaps.size() - 1;
  // The zeros on both sides keep the outermost taps inside the array. Only the bands in use are
  // copied, so leftovers above them do not leak in.
  std::array<float, kReach + kMaxBands + kReach> padded{};
  std::copy_n(gains.begin(), filter.bands, padded.begin() + kReach);

  BandRow spread;
  for (uint32_t band = 0; band < kMaxBands; band += kLanes) {
    const float* centre = &padded[kReach + band];
    f32x4 sum = load4(centre);
    for (uint32_t tap = 1; tap <= kReach; ++tap)
      sum += (load4(centre - tap) + load4(centre + tap)) * kSpreadTaps[tap];
    // The normaliser makes up for taps that fall outside the bands, so an even gain stays even at
    // the edges.
    store4(&spread[band], max4(sum * load4(&filter.normaliser[band]), splat(-1)));
  }
  return spread;
}

}  // namespace mivo
