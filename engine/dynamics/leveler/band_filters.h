// The leveler's two filters for a row of bands: one along time, one across frequency.
#pragma once

#include <array>
#include <cstdint>

#include "engine/dynamics/band_row.h"

namespace mivo {

// Attack and release of levels, band by band.
struct band_smoother_coefs_s {
  BandRow fall_step;  // negative: the largest fall per block
  BandRow rise_lag;   // negative: the result is never further below the input
  BandRow rise_keep;
  BandRow fall_keep;
};

// Moves `state` toward `levels`, or onto them with `jump`. A rise by more than `steep_rise` is followed with
// the `steep` coefficients.
void volume_leveler_band_smooth(BandRow& state, const BandRow& levels, bool jump,
                                const band_smoother_coefs_s& usual, const band_smoother_coefs_s& steep,
                                float steep_rise);

inline void volume_leveler_band_smooth(BandRow& state, const BandRow& levels, bool jump,
                                       const band_smoother_coefs_s& coefs) {
  volume_leveler_band_smooth(state, levels, jump, coefs, coefs, 0);
}

// A bell over nine bands, from its centre outward.
inline constexpr std::array<float, 5> kSpreadTaps = {1, 0.7558391f, 0.32524207f, 0.078835912f, 0.010569153f};

struct band_spread_filter_s {
  uint32_t bands;
  BandRow normaliser;  // 1 over the sum of the taps that fall on a band
};

BandRow volume_leveler_band_spread(const band_spread_filter_s& filter, const BandRow& gains);

}  // namespace mivo
