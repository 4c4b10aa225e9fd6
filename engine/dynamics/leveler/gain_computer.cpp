#include "engine/dynamics/leveler/gain_computer.h"

#include <cmath>

#include "engine/dynamics/leveler/loudness_curves.h"

namespace mivo {
namespace {

constexpr float kPerBand = 1.0f / kMaxBands;

// The skew of the band powers runs from noise-like to tonal between these.
constexpr float kNoiseSkew = 0.044444446f;
constexpr float kTonalSkew = 0.15f;

// Twice a / b, limited to +-1.
float volume_leveler_ratio_clamped(float a, float b) {
  constexpr float kSmallestDivisor = 5e-9f;
  return std::abs(b) <= kSmallestDivisor ? 0 : 2 * std::clamp(a / b, -0.5f, 0.5f);
}

// A ninth of the sample skewness of the band powers.
float volume_leveler_band_skewness(const BandRow& levels, uint32_t bands) {
  const BandRow powers = row_powers(levels, row_max(levels, bands, kSilentLevel));
  const auto [weakest, strongest] = std::minmax_element(powers.begin(), powers.begin() + bands);
  if (*weakest == *strongest) return kTonalSkew;

  // Scaled up, small deviations keep their cubes clear of underflow.
  const float mean = kPerBand * row_sum(powers, bands);
  const float scale = pow2(-split_float(std::max(*strongest - mean, mean - *weakest)).exponent);
  float squares = 0, cubes = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    const float deviation = (powers[band] - mean) * scale;
    squares += deviation * deviation;
    cubes += deviation * deviation * deviation;
  }
  const float variance = kPerBand * squares;
  const float third_moment = cubes * (1.0f / (kMaxBands - 1));
  return volume_leveler_ratio_clamped(third_moment * (1.0f / (kMaxBands - 2)),
                                      variance * std::sqrt(variance));
}

// How much of a band is heard beside the loudest one, 0..1: a cubic in place of the linear loudness ratio.
f32x4 band_presence(f32x4 relative_loudness) {
  constexpr float kInaudible = 0.3770246f, kExpansionPoint = 0.47593537f;
  const f32x4 d = relative_loudness - kExpansionPoint;
  const f32x4 presence =
      0.22313015f + (4 * 0.90013355f) * d + (32 * 0.9078114f) * (d * d) + (256 * 0.6103698f) * (d * d * d);
  return relative_loudness < kInaudible ? splat(0) : clamp4(presence, 0, 1);
}

// Stores the pattern of presences, and returns how far it moved per band.
float volume_leveler_presence_change(BandRow& presence, const BandRow& loudness, uint32_t bands) {
  const float loudest = row_max(loudness, bands, kFaintLoudness);
  const BandRow previous = presence;
  presence = map_bands([&](f32x4 band) { return band_presence(band + kFaintLoudness - loudest); }, loudness);
  return kPerBand *
         row_sum(map_bands([](f32x4 a, f32x4 b) { return abs4(a - b); }, presence, previous), bands);
}

// Tells whether `change` makes a stronger event than the one that is still decaying.
bool detect_event(float& strength, float change, float decay) {
  constexpr float kNoEvent = 0.005f, kFullEvent = 0.02f;
  const float event = std::clamp((change - kNoEvent) * (1 / (kFullEvent - kNoEvent)), 0.0f, 1.0f);
  const bool stronger = event > strength;
  strength = stronger ? event : strength * decay;
  return stronger;
}

}  // namespace

leveler_events_s volume_leveler_gain_compute(gain_computer_s& computer, const gain_computer_table_s& table,
                                             const leveler_band_record_s& record,
                                             const loudness_estimate_s& estimate, float steering) {
  const BandRow& levels = record.levels[kOverall];
  const float skew = volume_leveler_band_skewness(levels, record.bands);
  computer.skew =
      std::clamp(blend(table.skew_keep * estimate.maturity, computer.skew, skew), kNoiseSkew, kTonalSkew);
  const float salience = (computer.skew - kNoiseSkew) * (1 / (kTonalSkew - kNoiseSkew)) * steering;

  volume_leveler_band_smooth(computer.levels, levels, estimate.jump(), table.smoother);
  const float moved = volume_leveler_presence_change(
      computer.presence, volume_leveler_loudness_from_level(computer.levels), record.bands);
  const float change = estimate.jump() ? 0 : moved;

  leveler_events_s& events = computer.events;
  detect_event(events.any, change, table.event_decay);
  events.attack = detect_event(events.salient, change * salience, table.event_decay);
  return events;
}

}  // namespace mivo
