/*
 * Maps values given per user band onto processing bands. Setting a map clamps and checks the
 * user's frequencies, then stores for each processing band the index of its lower neighbour and a
 * weight; the gain and flag functions only read these. Values therefore go through without any
 * search, and each function that stores results also reports whether something changed, so callers
 * can skip needless work.
 */
#include "engine/core/base/band_map.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace mivo {
namespace {

// The centres must rise, because `lower` only ever moves up. At or below the first user frequency
// a band takes the first value, and at or above the last one it takes the last value, so nothing
// is extrapolated.
void compute_weights(mivo_vr_band_map_s& map, const uint32_t* centres) {
  const auto& hz = map.user_frequencies;
  const uint32_t count = map.user_band_count;
  uint32_t lower = 0;
  for (uint32_t band = 0; band < map.band_count; ++band) {
    const uint32_t centre = centres[band];
    if (count < 2 || centre <= hz[0]) {
      map.weights[band] = 0.5f;
    } else if (centre >= hz[count - 1]) {
      // A weight of 0 leaves everything to the upper neighbour, here the last user band. The index
      // stops at count - 2 so that the neighbour above it exists.
      lower = count - 2;
      map.weights[band] = 0;
    } else {
      while (centre >= hz[lower + 1]) ++lower;
      // A centre of 1250 between 1000 and 2000 gives 0.5 * 750 / 1000 = 0.375, a share of 0.75 for
      // the lower band. Strictly rising frequencies keep the divisor above zero.
      map.weights[band] = static_cast<float>(0.5 * (hz[lower + 1] - centre) / (hz[lower + 1] - hz[lower]));
    }
    map.lower_indices[band] = lower;
  }
}

// `value_of(user band)` at the centre of a processing band. Where both neighbours agree the result is
// their value exactly, so that rounding down cannot dent a flat curve.
template <typename ValueOf>
float interpolate(const mivo_vr_band_map_s& map, uint32_t band, ValueOf value_of) {
  // A single user band has no upper neighbour, so its value holds everywhere.
  if (map.user_band_count < 2) return value_of(0);
  const float lower = value_of(map.lower_indices[band]);
  const float upper = value_of(map.lower_indices[band] + 1);
  const float weight = map.weights[band];
  return lower == upper ? lower : 2 * (upper * (0.5f - weight) + lower * weight);
}

template <typename T>
bool store(T& to, T value) {
  return std::exchange(to, value) != value;
}

template <typename T>
bool clamp_copy(const T* from, uint32_t n, bool force, T low, T high, T* to) {
  // With no values to copy, even `force` reports no change.
  bool changed = force && n > 0;
  // The non-short-circuit |= matters: every value must be stored, also after a change has been
  // found.
  for (uint32_t i = 0; i < n; ++i) changed |= store(to[i], std::clamp(from[i], low, high));
  return changed;
}

using UserFrequencies = std::array<uint32_t, kMaxUserBands>;

// False for what band_map_set refuses; else `hz` holds the frequencies as the map keeps them.
bool clamp_frequencies(const uint32_t* frequencies, uint32_t count, uint32_t min_hz, uint32_t max_hz,
                       uint32_t max_count, UserFrequencies& hz) {
  if (count < 1 || count > std::min(max_count, kMaxUserBands)) return false;
  // Clamping comes before the order check, so 5 and 10 both become 20 and are refused as equal.
  clamp_copy_u32(frequencies, count, false, min_hz, max_hz, hz.data());
  return std::adjacent_find(hz.begin(), hz.begin() + count, std::greater_equal()) == hz.begin() + count;
}

}  // namespace

bool band_map_accepts(const uint32_t* frequencies, uint32_t count, uint32_t min_hz, uint32_t max_hz,
                      uint32_t max_count) {
  UserFrequencies hz{};
  return clamp_frequencies(frequencies, count, min_hz, max_hz, max_count, hz);
}

void band_map_reset(mivo_vr_band_map_s* map) { *map = {}; }

band_map_result_e band_map_set(mivo_vr_band_map_s* map, const uint32_t* centres, uint32_t band_count,
                               const uint32_t* frequencies, uint32_t count, uint32_t min_hz, uint32_t max_hz,
                               uint32_t max_count) {
  // Unused entries stay 0, which lets whole arrays be compared below.
  UserFrequencies hz{};
  if (!clamp_frequencies(frequencies, count, min_hz, max_hz, max_count, hz)) {
    // The next accepted record then counts as a change, whatever it holds.
    map->user_frequencies = {};
    return kBandMapRefused;
  }
  // Only the frequencies are compared. To use other centres with the same frequencies, reset the
  // map first.
  if (count == map->user_band_count && hz == map->user_frequencies) return kBandMapUnchanged;

  map->band_count = band_count;
  map->user_band_count = count;
  map->user_frequencies = hz;
  compute_weights(*map, centres);
  return kBandMapRebuilt;
}

bool band_map_gains(const mivo_vr_band_map_s* map, int32_t* out, const int32_t* gains, int32_t low,
                    int32_t high) {
  const auto gain_of = [&](uint32_t index) {
    return static_cast<float>(std::clamp(gains[index], low, high));
  };
  bool changed = false;
  // An empty map has no bands, so nothing is written and the answer is false.
  for (uint32_t band = 0; band < map->band_count; ++band) {
    // Rounds towards minus infinity, so -3.5 becomes -4.
    const float gain = std::min(std::floor(interpolate(*map, band, gain_of)), float{INT16_MAX});
    changed |= store(out[band], static_cast<int32_t>(gain));
  }
  return changed;
}

bool band_map_flags(const mivo_vr_band_map_s* map, uint32_t* out, const uint32_t* flags) {
  const auto flag_of = [&](uint32_t index) { return flags[index] ? 1.0f : 0.0f; };
  bool changed = false;
  for (uint32_t band = 0; band < map->band_count; ++band) {
    // Midway between a set and a clear flag the value is exactly 0.5, and the band is on.
    changed |= store(out[band], uint32_t{interpolate(*map, band, flag_of) >= 0.5f});
  }
  return changed;
}

bool clamp_copy_i32(const int32_t* from, uint32_t n, bool force, int32_t low, int32_t high, int32_t* to) {
  return clamp_copy(from, n, force, low, high, to);
}

bool clamp_copy_u32(const uint32_t* from, uint32_t n, bool force, uint32_t low, uint32_t high, uint32_t* to) {
  return clamp_copy(from, n, force, low, high, to);
}

}  // namespace mivo
