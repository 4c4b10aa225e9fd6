/*
 * Finds the gain per channel and band that keeps a sound as loud over a raised hearing threshold
 * as over the normal one. Once a block, levels are shifted to the listener, smoothed, and matched
 * through a loudness that grows with the fourth root of power. Smoothed levels belong to one
 * channel, while the cached thresholds are shared by channels of equal parity and follow the
 * curves when a value changes.
 */
#include "engine/spatial/speakers/dso_loudness.h"

#include "engine/core/base/band_tables.h"
#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

// The threshold in quiet, in a free field: straight lines over log frequency between these points.
struct ThresholdPoint {
  double hz;
  double db;
};
constexpr ThresholdPoint kThresholdInQuiet[] = {{20, 66},    {47, 41.7521}, {141, 24.4205}, {234, 20.4412},
                                                {500, 13.5}, {1000, 9.5},   {2000, 6.5},    {3750, 2.32375},
                                                {6000, 9},   {9000, 18},    {14000, 24},    {20000, 65}};

// The points must reach up to hz, which they do as far as 20000. At 1414 Hz, halfway in octaves
// between 1000 and 2000, the result is the level of 8 dB.
constexpr float threshold_at(double hz) {
  size_t above = 1;
  while (kThresholdInQuiet[above].hz < hz) ++above;
  const ThresholdPoint low = kThresholdInQuiet[above - 1], high = kThresholdInQuiet[above];
  const double share = constant::log2(hz / low.hz) / constant::log2(high.hz / low.hz);
  return level_from_db(low.db + share * (high.db - low.db));
}

// The same times, for blocks that last `stretch` times as long as at 48 kHz.
constexpr level_smoother_s smoother_for(double stretch) {
  const auto share = [&](double at_48k) {
    // What compounds is the part that is kept: a share of 0.051895 keeps 0.948105, and a stretch
    // of 2 squares that, which gives a share of 0.1011.
    return static_cast<float>(1 - constant::pow(1 - at_48k, stretch));
  };
  return {-0.0042115f, static_cast<float>(-0.0035634 * stretch), share(0.93896), share(0.051895)};
}

// A level of 1 is 130 dB, or 13 powers of ten at 3.3219 octaves each. The loudest level, 2, thus
// makes about 2^86, well under a float's limit.
constexpr float kOctavesOfPowerPerLevel = 43.185066f;
constexpr float kQuietestLevel = level_from_db(-20);
constexpr float kLoudestLevel = 2;                     // keeps the power within a float
constexpr float kInaudibleLevel = level_from_db(-10);  // relative to the threshold
constexpr float kInaudiblePower = 0.1f;

float power_from_level(float level) { return exp2_scaled_precise(level, kOctavesOfPowerPerLevel); }
// matching_gain undoes this with a fourth power, and the tables' exponent of 0.25 is the same
// figure, so the three have to change together.
float loudness_from_power(float power) { return std::sqrt(std::sqrt(power)); }

struct Threshold {
  float power;
  float loudness;
};

Threshold threshold_from_level(float level) {
  const float power = power_from_level(level);
  return {power, loudness_from_power(power)};
}

struct Hearing {
  int32_t raise;  // db16
  Threshold normal;
  Threshold raised;
};

Hearing hearing_for(const dso_loudness_table_s& table, uint32_t band, int32_t curve_value) {
  const int32_t raise = std::max(curve_value, 0);
  // With the tables' 0.7 / 0.75, a raise of 30 dB moves the threshold by 28 dB.
  const float raised_by = table.raise_share / (1 - table.exponent) * level_from_db16(raise);
  return {raise, threshold_from_level(table.thresholds[band]),
          threshold_from_level(table.thresholds[band] + raised_by)};
}

float matching_gain(const Hearing& hearing, float threshold_level, float smoothed_level) {
  float level = std::clamp(smoothed_level, kQuietestLevel, kLoudestLevel);
  float power = power_from_level(level);
  // A sound more than 10 dB under the threshold is treated as lying at that limit, so the gain
  // stops growing as it fades. Level and power are replaced together because both enter the
  // result.
  if (level < threshold_level + kInaudibleLevel || power <= kInaudiblePower * hearing.normal.power) {
    level = threshold_level + kInaudibleLevel;
    power = kInaudiblePower * hearing.normal.power;
  }
  const float loudness = loudness_from_power(power + hearing.normal.power) - hearing.normal.loudness;
  const float root = loudness + hearing.raised.loudness;
  // Power 15 over a normal threshold of 1 has loudness 2 - 1. Over a raised threshold of 16 the
  // root is 1 + 2, so 81 - 16 = 65 is needed, a gain of 6.4 dB.
  const float needed = (root * root) * (root * root) - hearing.raised.power;
  return needed > 0 ? log2_table(needed) * kLevelPerPowerOctave - level : 0;
}

}  // namespace

// The offsets are flat: the optimisation knows nothing of the device's own response.
constexpr PerBaseRate<dso_loudness_table_s> kDsoLoudnessTables = [] {
  PerBaseRate<dso_loudness_table_s> tables{};
  for (size_t rate = 0; rate < tables.size(); ++rate) {
    tables[rate] = {0.25f, 0.7f, {}, {}, {}, smoother_for(48000.0 / kBaseRates[rate])};
    for (uint32_t band = 0; band < kBandCounts[rate]; ++band)
      tables[rate].thresholds[band] = threshold_at(kBandCentres[rate][band]);
  }
  return tables;
}();

struct dso_loudness_s {
  const dso_loudness_table_s* table;
  std::array<PerBand<Hearing>, 2> hearing;  // per curve
  std::array<PerBand<float>, kMaxOutputChannels> smoothed_levels;
};

size_t dso_loudness_size() { return placed_size<dso_loudness_s>(); }

dso_loudness_s* dso_loudness_init(const dso_loudness_table_s* table, const dso_curves& curves, void* memory) {
  auto* loudness = place<dso_loudness_s>(memory);
  loudness->table = table;
  for (size_t curve = 0; curve < curves.size(); ++curve) {
    for (uint32_t band = 0; band < kMaxBands; ++band)
      loudness->hearing[curve][band] = hearing_for(*table, band, curves[curve][band]);
  }
  dso_loudness_reset(loudness);
  return loudness;
}

void dso_loudness_reset(dso_loudness_s* loudness) {
  for (PerBand<float>& levels : loudness->smoothed_levels) levels.fill(kSilentLevel);
}

void dso_loudness_gains(dso_loudness_s* loudness, int32_t level_offset, const dso_curves& curves,
                        const mivo_vr_band_levels_s& levels, float headroom, PerBand<float>* gains) {
  // A gain level of zero means no change. Returning here also leaves the smoothed levels as they
  // were.
  if (levels.rows < 2) {
    std::fill_n(gains, levels.rows, PerBand<float>{});
    return;
  }
  const dso_loudness_table_s& table = *loudness->table;
  const float offset = level_from_db16(level_offset) - headroom;
  for (uint32_t channel = 0; channel < levels.rows; ++channel) {
    for (uint32_t band = 0; band < levels.columns; ++band) {
      Hearing& hearing = loudness->hearing[channel % 2][band];
      const int32_t raise = curves[channel % 2][band];
      // Channels 0 and 2 share an entry, so the first to find a new value refreshes it for the
      // other.
      if (raise != hearing.raise) hearing = hearing_for(table, band, raise);

      const float level =
          levels.data[channel][band] + table.ear_offsets[band] + table.speaker_offsets[band] + offset;
      float& smoothed = loudness->smoothed_levels[channel][band];
      smoothed = level_smoother(table.smoother, smoothed, level);
      gains[channel][band] = matching_gain(hearing, table.thresholds[band], smoothed);
    }
  }
}

}  // namespace mivo
