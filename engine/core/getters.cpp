// The public readings. Processing publishes them without the lock; the lock orders the getters themselves.
#include <algorithm>

#include "engine/core/state.h"
#include "engine/dynamics/band_level_meter.h"

using namespace mivo;

namespace {

// A null `out` ends the loop before the first band, so a caller may leave out either array.
// Readings are limited to -2080..0: 35 is given as 0, and -3000 as -2080.
void copy_reductions(const PerBand<Published<int32_t>>& readings, uint32_t bands, int32_t* out) {
  constexpr int32_t kDeepest = -2080;
  for (uint32_t band = 0; out && band < bands; ++band)
    out[band] = std::clamp(readings[band].get(), kDeepest, 0);
}

bool are_usable_edges(uint32_t count, const uint32_t* edges) {
  // A pair clashes if it falls, or if it lies wholly outside the user range. One that only sticks
  // out at an end passes.
  const auto clash = [](uint32_t lower, uint32_t upper) {
    return lower > upper || upper <= kLowestUserHz || lower >= kHighestUserHz;
  };
  return edges && count >= 1 && count <= kMaxUserBands &&
         std::adjacent_find(edges, edges + count, clash) == edges + count;
}

}  // namespace

void mivo_vr_regulator_gains_get(mivo_vr_state_s* state, uint32_t* count, int32_t* gains, int32_t* levels) {
  const uint32_t bands = state->rate->band_count;
  if (count) *count = bands;
  // Processing is not held back by this lock, and each reading is fetched on its own, so gains and
  // levels need not stem from the same block.
  const ScopedStateLock lock(state->lock);
  copy_reductions(state->regulator_results.gains, bands, gains);
  copy_reductions(state->regulator_results.levels, bands, levels);
}

void mivo_vr_band_level_meter_get(mivo_vr_state_s* state, uint32_t* count, uint32_t* centres,
                                  int32_t* instant, int32_t* smoothed) {
  const uint32_t bands = state->rate->band_count;
  if (count) *count = bands;
  if (centres) std::copy_n(state->rate->band_centres, bands, centres);
  const ScopedStateLock lock(state->lock);
  if (instant) band_level_meter_instant_get(state->modules.meter, instant, bands);
  if (smoothed) band_level_meter_smoothed_get(state->modules.meter, smoothed, bands);
}

void mivo_vr_band_level_meter_custom_get(mivo_vr_state_s* state, uint32_t count, const uint32_t* edges,
                                         int32_t* instant, int32_t* smoothed) {
  // Both arrays are required here, unlike in the getter above; otherwise nothing is written.
  if (!are_usable_edges(count, edges) || !instant || !smoothed) return;
  const ScopedStateLock lock(state->lock);
  // The custom bands are kept in the shared meter, so setting and reading them stay under one
  // lock. Another caller could otherwise put its own edges in between.
  band_level_meter_custom_bands_set(state->modules.meter, state->rate->band_centres, state->rate->band_count,
                                    count, edges);
  band_level_meter_custom_levels(state->modules.meter, smoothed, instant);
}
