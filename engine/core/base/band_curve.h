// A setting with one value per processing band, given on the user's own bands.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/core/base/band_map.h"
#include "engine/core/base/geometry.h"
#include "engine/core/base/level_math.h"
#include "engine/core/base/param.h"

namespace mivo {

// The map from the user's bands to the processing bands of one rate. Only setters touch it.
struct UserBands {
  const uint32_t* centres = nullptr;
  uint32_t band_count = 0;
  mivo_vr_band_map_s map{};

  bool accept(uint32_t count, const uint32_t* frequencies) {
    return band_map_set(&map, centres, band_count, frequencies, count) != kBandMapRefused;
  }
};

// Gains or thresholds: set in db16, read in level130. Flat at 0 by default.
struct BandCurve {
  Param<PerBand<int32_t>> db16;
  PerBand<float> levels{};

  // Both tell whether the curve changed.
  bool set(const UserBands& bands, const int32_t* values, int32_t low, int32_t high) {
    return band_map_gains(&bands.map, db16.pending.data(), values, low, high);
  }

  bool commit() {
    if (!db16.commit()) return false;
    std::transform(db16.active.begin(), db16.active.end(), levels.begin(), level_from_db16);
    return true;
  }
};

}  // namespace mivo
