/*
 * Limits each band by a soft knee whose thresholds move from block to block. The loudest channel
 * drives the level followers, and the cut is split into a share common to all bands and one of
 * each band's own. Their sum is smoothed over time and spread to neighbouring bands before every
 * channel gets it. The gains and the common cut of one block feed the next, so regulator_process
 * must read them before it replaces them.
 */
#include "engine/dynamics/regulator/regulator.h"

#include <functional>

#include "engine/core/base/memory.h"
#include "engine/dynamics/regulator/thresholds.h"

namespace mivo {

struct regulator_s {
  const regulator_table_s* table;
  bool speaker_distortion;
  uint32_t channels;

  // What a reset forgets.
  struct Running {
    BandRow levels = filled_row(kSilentLevel);
    BandRow timbre_levels = filled_row(kSilentLevel);  // these fall ten times more slowly
    regulator_relaxation_s relaxation;
    float ceiling = kRestingCeiling;
    float common_cut = 0;  // the share of the cut that all bands take alike
    // Computed gains are never above 0, so from this start a rising band takes its first gain at
    // once.
    BandRow smoothed_gains = filled_row(level_from_db(1));
    BandRow gains{};
  } running;
};

namespace {

constexpr float kNarrowestKnee = regulator_thresholds_s::kNarrowestKnee;

BandRow loudest_channel(const mivo_vr_band_levels_s& levels) {
  BandRow loudest = filled_row(kSilentLevel);
  for (uint32_t channel = 0; channel < levels.rows; ++channel) {
    for (uint32_t band = 0; band < levels.columns; ++band)
      loudest[band] = std::max(loudest[band], levels.data[channel][band]);
  }
  return loudest;
}

// Returns how far each band lay above its follower: positive while it rises.
BandRow follow_levels(regulator_s::Running& running, const regulator_table_s& table, const BandRow& loudest,
                      float reference_level) {
  BandRow trend{};
  for (uint32_t band = 0; band < table.bands; ++band) {
    const float level = clamp_level(loudest[band] + reference_level);
    // Taken before the follower moves toward the new level, which would shrink the difference.
    trend[band] = level - running.levels[band];
    running.levels[band] = level_knee_quadratic(table.level_follower, running.levels[band], level);
    running.timbre_levels[band] = level_knee_cubic(table.timbre_follower, running.timbre_levels[band], level);
  }
  return trend;
}

// The mask has 32 bits, so `bands` must not exceed 32: a shift by 32 or more is undefined.
IsolatedBands isolated_bands(const uint32_t* flags, uint32_t bands) {
  IsolatedBands isolated = 0;
  for (uint32_t band = 0; band < bands; ++band) isolated |= IsolatedBands{flags[band] != 0} << band;
  return isolated;
}

// The ceiling in every band, or the tuned thresholds where they are lower.
regulator_thresholds_s thresholds_for(const regulator_s& regulator, const regulator_settings_s& settings) {
  // At rest a postgain of 6 dB lowers the ceiling from 9 to 3 dB. A negative one leaves the
  // ceiling alone, though it raises the tuned thresholds through `shift`.
  const float ceiling = regulator.running.ceiling - std::max(settings.postgain, 0.0f);
  regulator_thresholds_s thresholds{filled_row(ceiling - kNarrowestKnee), filled_row(ceiling)};
  if (!regulator.speaker_distortion) return thresholds;
  for (uint32_t band = 0; band < regulator.table->bands; ++band) {
    const float shift = regulator.running.relaxation.factors[band] * settings.relaxation +
                        settings.overdrive - settings.postgain;
    const float high = settings.high_thresholds[band] + shift;
    if (high >= ceiling) continue;
    thresholds.high[band] = high;
    // Keeps the knee at least 12 dB wide, since soft_knee_gain divides by its width. Tuned
    // thresholds of -15 and -10 dB with a shift of 2 dB give a high of -8 dB and a low of -20 dB,
    // not -13 dB.
    thresholds.low[band] = std::min(settings.low_thresholds[band] + shift, high - kNarrowestKnee);
  }
  return thresholds;
}

// A parabola that leaves 0 at `low` and meets the limit as far above `high` as it began below.
f32x4 soft_knee_gain(f32x4 level, f32x4 low, f32x4 high) {
  // With `low` at -12 dB and `high` at 0 dB, a level of 0 dB gives 144 / -48 = -3 dB. A level of
  // 12 dB gives 576 / -48 = -12 dB, the same as `high - level`, so the two parts meet without a
  // step.
  const f32x4 into_knee = max4(level - low, splat(0));
  return level < 2 * high - low ? into_knee * into_knee / (4 * (low - high)) : high - level;
}

float mean_of_linked(const BandRow& gains, uint32_t bands, IsolatedBands isolated) {
  float sum = 0;
  for (uint32_t band = 0; band < bands; ++band) sum += is_isolated(isolated, band) ? 0 : gains[band];
  // Isolated bands are left out of the divisor as well as the sum; if all are isolated the mean is
  // 0.
  const uint32_t count = bands - std::popcount(isolated);
  return count > 0 ? sum / static_cast<float>(count) : 0;
}

// A band's cut also pulls its neighbours down, unless either is isolated.
BandRow spread_cuts(const BandRow& gains, uint32_t bands, IsolatedBands isolated) {
  constexpr float kNeighbourShare = 0.333f;
  BandRow spread = gains;
  for (uint32_t band = 0; band < bands; ++band) {
    if (is_isolated(isolated, band)) continue;
    float pull = 0;
    if (band > 0 && !is_isolated(isolated, band - 1)) pull += gains[band - 1] - gains[band];
    if (band + 1 < bands && !is_isolated(isolated, band + 1)) pull += gains[band + 1] - gains[band];
    // A band at -3 dB between neighbours at -12 and 0 dB is pulled by -9 + 3 = -6 dB and ends near
    // -5 dB. The differences come from `gains`, not `spread`, so a cut reaches no further than the
    // next band.
    spread[band] += kNeighbourShare * std::min(pull, 0.0f);
  }
  return spread;
}

regulator_readings_s readings_of(const regulator_s::Running& running, uint32_t bands, float output_gain) {
  regulator_readings_s readings{};
  for (uint32_t band = 0; band < bands; ++band) {
    readings.gains[band] = db16_from_level(running.gains[band]);
    // In 1/32 dB at half scale, which counts as many as db16 at full scale: -130 dB reads -2080.
    readings.levels[band] = db32_from_level((running.levels[band] + output_gain) / 2);
  }
  return readings;
}

}  // namespace

size_t regulator_size() { return placed_size<regulator_s>(); }

regulator_s* regulator_init(const regulator_table_s* table, void* memory) {
  auto* regulator = place<regulator_s>(memory);
  regulator->table = table;
  return regulator;
}

void regulator_reset(regulator_s* regulator) { regulator->running = {}; }

void regulator_mode_set(regulator_s* regulator, bool speaker_distortion) {
  // The common cut was averaged under the other mode's thresholds, so a change of mode drops it,
  // while the followers and gains run on.
  if (regulator->speaker_distortion != speaker_distortion) regulator->running.common_cut = 0;
  regulator->speaker_distortion = speaker_distortion;
}

regulator_readings_s regulator_process(regulator_s* regulator, const regulator_settings_s& settings,
                                       mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains,
                                       float limiter_level) {
  if (levels->rows != regulator->channels) regulator_reset(regulator);
  regulator->channels = levels->rows;
  const regulator_table_s& table = *regulator->table;
  regulator_s::Running& running = regulator->running;
  const IsolatedBands isolated =
      regulator->speaker_distortion ? isolated_bands(settings.isolated, table.bands) : 0;

  const BandRow loudest = loudest_channel(*levels);
  const BandRow trend = follow_levels(running, table, loudest, settings.reference_level);
  // Needs the last block's gains, so it must run before they are replaced below.
  regulator_relaxation_update(running.relaxation, table, map_bands(std::plus(), loudest, running.gains));
  running.ceiling = regulator_ceiling_update(running.ceiling, table.ceiling, limiter_level);
  regulator_thresholds_s thresholds = thresholds_for(*regulator, settings);
  regulator_timbre_preserve(thresholds, running.timbre_levels, table.bands, isolated,
                            regulator->speaker_distortion ? settings.timbre_preservation : 1);

  // A copy, because running.common_cut is renewed before the smoothing uses this value. The own
  // cuts are computed from levels already lowered by it, so the same value must be added to them.
  // With a knee from -12 to 0 dB, a level of 14 dB and a common cut of -2 dB leave 12 dB, so the
  // own cut is -12 dB and the sum, -14 dB, brings the band to 0 dB.
  const float common_cut = running.common_cut;
  const BandRow own_cuts = map_bands(
      [&](f32x4 level, f32x4 low, f32x4 high) {
        return soft_knee_gain(level + common_cut + settings.output_gain, low, high);
      },
      running.levels, thresholds.low, thresholds.high);
  running.common_cut = blend(table.common_keep, common_cut,
                             mean_of_linked(own_cuts, table.bands, isolated) * settings.timbre_preservation);

  // A change that the band's own level explains is made at once; one that comes from the thresholds is
  // smoothed.
  const auto smooth = [&](f32x4 smoothed, f32x4 own_cut, f32x4 direction) {
    const f32x4 gain = own_cut + common_cut;
    // A rising band goes straight to a deeper cut, and one that is not rising goes straight to a
    // shallower one; otherwise the gain is blended.
    return (direction > 0 ? gain < smoothed : gain > smoothed) ? gain
                                                               : blend(table.smoothing_keep, smoothed, gain);
  };
  running.smoothed_gains = map_bands(smooth, running.smoothed_gains, own_cuts, trend);
  running.gains = spread_cuts(running.smoothed_gains, table.bands, isolated);

  for (uint32_t channel = 0; channel < levels->rows; ++channel)
    add_band_gains(running.gains, channel, levels, gains);
  return readings_of(running, table.bands, settings.output_gain);
}

}  // namespace mivo
