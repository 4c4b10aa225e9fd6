/*
 * Brings settings into their usable ranges and commits pending ones for the speaker virtualizers
 * and dynamic speaker optimisation. Raw words become a rendering configuration by clamping, so
 * out-of-range input is never rejected. The commit functions then make the given values current,
 * and for the rendering configuration also leave a flag that lasts until its user clears it. The
 * optimisation curves are derived from the band centres at initialisation.
 */
#include "engine/spatial/spatial_params.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/band_map.h"
#include "engine/core/base/level_math.h"

namespace mivo {
namespace {

constexpr int32_t kLeastCount = 4;
constexpr int32_t kMostCount = 256;

// A share is raised until it stands for at least the least count. It is below 1, so it never exceeds the
// most.
int32_t usable_share(int32_t word, int32_t count) {
  constexpr int32_t kLeastShare = 820;
  const int32_t share = std::clamp<int32_t>(word, kLeastShare, INT16_MAX);
  // With a count of 103 the lowest share, 820, stands for about 2.6, so it is raised to 1273,
  // which stands for 4. From a count of 160 on, 820 is enough by itself.
  if (share * count >= kLeastCount << 15) return share;
  // A count of 4 would need 32768, one more than Q15 holds, hence the cap.
  return std::min<int32_t>(((kLeastCount << 15) + count / 2) / count, INT16_MAX);
}

// The cast turns a negative word into a huge number, so it ends as 3, like any word that is too
// large.
uint32_t rendering_mode(int32_t word) { return std::min(static_cast<uint32_t>(word), 3u); }

}  // namespace

rendering_config_s rendering_config_from_words(const int32_t* words) {
  if (!words) return {};
  // The count is clamped first because the shares are checked against it; that also keeps the
  // division in usable_share from meeting 0.
  const int32_t count = std::clamp(words[0], kLeastCount, kMostCount);
  return {
      .count = count,
      .shares = {usable_share(words[1], count), usable_share(words[2], count), usable_share(words[3], count)},
      .enable = words[4] != 0,
      .front_mode = rendering_mode(words[5]),
      .centre_mode = rendering_mode(words[6]),
      .surround_mode = rendering_mode(words[7])};
}

void virtualizer_params_init(virtualizer_params_s* params) { *params = {}; }

void virtualizer_params_commit(virtualizer_params_s* params) {
  commit_all(params->front_angle, params->surround_angle, params->height_angle, params->start_bin);
  params->rendering.commit();
  // The exchange takes the request once, and the |= keeps an earlier change that has not been
  // picked up yet when a second commit follows.
  params->rendering_changed |= std::exchange(params->rendering_given, false);
}

void dso_params_init(dso_params_s* params, const uint32_t* band_centres, uint32_t band_count) {
  *params = {};
  // Has to follow the reset above, which would otherwise wipe the curves.
  dso_params_curves_init(&params->curves, band_centres, band_count);
}

void dso_params_curves_init(dso_curves_s* curves, const uint32_t* band_centres, uint32_t band_count) {
  *curves = {.curve_a = {}, .curve_b = {}, .reference_level = db16_from_db(105)};
  dynamic_speaker_optimization_default_curves(band_centres, band_count, curves->curve_a.data(),
                                              curves->curve_b.data());
}

void dso_params_commit(dso_params_s* params, int32_t listener_distance) {
  commit_all(params->speaker_intervals, params->amount);
  // The distance is no Param: it takes effect at once with the caller's value.
  params->listener_distance = listener_distance;
}

void dynamic_speaker_optimization_default_curves(const uint32_t* band_centres, uint32_t band_count,
                                                 int32_t* curve_a, int32_t* curve_b) {
  // In Hz, matched by index with the levels below; the two arrays must stay equally long.
  constexpr std::array<uint32_t, 7> kHz = {500, 1000, 2000, 3000, 4000, 6000, 8000};
  constexpr std::array<int32_t, 7> kLevels = {122, 105, 94, 120, 147, 221, 207};
  mivo_vr_band_map_s map;
  band_map_reset(&map);
  band_map_set(&map, band_centres, band_count, kHz.data(), kHz.size());
  // Both curves are drawn from the same points, and each must have room for `band_count` values.
  for (int32_t* curve : {curve_a, curve_b}) {
    std::fill_n(curve, band_count, 0);
    band_map_gains(&map, curve, kLevels.data(), db16_from_db(-40), db16_from_db(100));
  }
}

}  // namespace mivo
