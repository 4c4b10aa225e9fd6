#include "engine/dynamics/regulator/thresholds.h"

namespace mivo {
namespace {

// How well the spectrum would mask distortion, 0..1. A band is a gap by how far it lies more than 30 dB under
// the loudest one below it.
float masking_of(const BandRow& levels, const BandRow& weights, uint32_t bands) {
  constexpr float kGapDepth = level_from_db(30);
  constexpr float kFullExposure = 0.048076924f;
  float loudest = kSilentLevel, exposure = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    loudest = std::max(loudest, levels[band]);
    exposure += weights[band] * std::max(loudest - kGapDepth - levels[band], 0.0f);
  }
  return 1 - std::min(exposure / kFullExposure, 1.0f);
}

}  // namespace

void regulator_relaxation_update(regulator_relaxation_s& relaxation, const regulator_table_s& table,
                                 const BandRow& levels) {
  for (uint32_t band = 0; band < table.bands; ++band)
    relaxation.levels[band] =
        level_knee_quadratic(table.relaxation.follower, relaxation.levels[band], levels[band]);
  const float masking = masking_of(relaxation.levels, table.relaxation.band_weights, table.bands);

  // An onset is let through at once.
  const auto follow = [&](f32x4 factor, f32x4 followed, f32x4 level) {
    return ((followed < level) & (factor <= masking)) ? splat(masking)
                                                      : blend(table.smoothing_keep, factor, masking);
  };
  relaxation.factors = map_bands(follow, relaxation.factors, relaxation.levels, levels);
}

float regulator_ceiling_update(float ceiling, const regulator_ceiling_table_s& table, float limiter_level) {
  constexpr float kToleratedLimiting = level_from_db(-1);
  constexpr float kLowCeiling = level_from_db(-3);
  if (limiter_level < kToleratedLimiting) {
    const float attack = ceiling > kLowCeiling ? table.fast_attack : table.slow_attack;
    return std::max(ceiling + attack * (limiter_level - kToleratedLimiting), kSilentLevel);
  }
  // From far down it first creeps to just above the low mark, and only from there returns to rest.
  constexpr float kFirstGoal = level_from_db(-2.9), kReleaseSteepness = 64;
  const float release = std::clamp((ceiling - kLowCeiling) * kReleaseSteepness, 0.0f, 1.0f);
  return blend(table.recovery_keep, ceiling, blend(release, kRestingCeiling, kFirstGoal));
}

void regulator_timbre_preserve(regulator_thresholds_s& thresholds, const BandRow& levels, uint32_t bands,
                               IsolatedBands isolated, float amount) {
  BandRow excess{};
  float least = 2;
  uint32_t count = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    if (is_isolated(isolated, band)) continue;
    excess[band] = levels[band] - thresholds.high[band];
    least = std::min(least, excess[band]);
    ++count;
  }
  if (count == 0) return;

  // The excess that the bands are brought to lies between the mean and the largest.
  constexpr float kNegligible = level_from_db(0.1), kMeanShare = 0.4361659f, kLargestShare = 0.5638341f;
  float sum = 0, largest = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    if (is_isolated(isolated, band) || excess[band] - least <= kNegligible) continue;
    sum += excess[band] - least;
    largest = std::max(largest, excess[band] - least);
  }
  const float common_excess = least + kMeanShare * sum / static_cast<float>(count) + kLargestShare * largest;

  // Both thresholds move alike, which keeps the knee's width.
  for (uint32_t band = 0; band < bands; ++band) {
    if (is_isolated(isolated, band)) continue;
    const float shift = amount * std::min(excess[band] - common_excess, 0.0f);
    thresholds.high[band] += shift;
    thresholds.low[band] += shift;
  }
}

}  // namespace mivo
