#include "engine/spatial/harmonic_bass/params.h"

#include <algorithm>

#include "engine/core/base/geometry.h"
#include "engine/core/base/level_math.h"
#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

// The frequencies at which each end of the mix range moves to its next step.
constexpr std::array<uint32_t, 6> kHighMixSteps = {2, 3, 4, 5, 7, 9};
constexpr PerBaseRate<std::array<uint32_t, kHighMixSteps.size()>> kHighMixHz = {
    {{187, 250, 312, 375, 500, 625}, {258, 344, 431, 517, 689, 861}, {281, 375, 469, 563, 750, 938}}};
constexpr PerBaseRate<std::array<uint32_t, 5>> kLowMixHz = {
    {{0, 63, 125, 188, 250}, {0, 86, 172, 258, 345}, {0, 94, 187, 281, 375}}};

// Both ends are rounded inward, as far as the steps reach.
bass_range_s mix_steps_of(bass_range_s hz, uint32_t base_rate) {
  const auto& lows = kLowMixHz[base_rate_index(base_rate)];
  const auto& highs = kHighMixHz[base_rate_index(base_rate)];
  const auto low = std::lower_bound(lows.begin(), lows.end() - 1, hz.low) - lows.begin();
  const auto high = std::upper_bound(highs.begin() + 1, highs.end(), hz.high) - highs.begin() - 1;
  return {static_cast<uint32_t>(low), kHighMixSteps[high]};
}

uint32_t source_bin_of(uint32_t hz, uint32_t base_rate) {
  return hz * kBaseQmfBands * kSourceBins / base_rate;
}

// A taper lowers the harmonics of the notes above kTaperStartHz, by equal steps in dB. It has reached
// kTaperDepths at the second harmonic's eleventh bin.
constexpr uint32_t kTaperStartHz = 160;
constexpr double kTaperDepths[] = {1, 0.93, 0.835, 0.75};

constexpr auto kTaperSteps = [] {
  std::array<std::array<float, kHarmonics>, std::size(kTaperDepths)> steps{};
  for (size_t taper = 0; taper < steps.size(); ++taper) {
    for (uint32_t i = 0; i < kHarmonics; ++i) {
      const double bins = 11.0 * (kLowestHarmonic + i) / kLowestHarmonic;
      steps[taper][i] = static_cast<float>(constant::pow(kTaperDepths[taper], 1 / bins));
    }
  }
  return steps;
}();

void derive_bin_gains(harmonic_bass_params_s& params) {
  // A higher order spreads a note over more bins: sqrt(8 / order).
  constexpr float kOrderFactors[kHarmonics] = {2.0f, 1.632993f, 1.4142135f};
  const uint32_t taper_start = source_bin_of(kTaperStartHz, params.base_rate);
  for (uint32_t i = 0; i < kHarmonics; ++i) {
    const int32_t db16 = std::max(params.gain.active + params.order_gains.active[i], kLeastHarmonicGain);
    const uint32_t last_flat_bin = (kLowestHarmonic + i) * taper_start / kSourceBinsPerHarmonicBin;
    float gain = gain_from_level(level_from_db16(db16)) * kOrderFactors[i];
    for (uint32_t bin = 0; bin < kHarmonicBins; ++bin) {
      if (bin > last_flat_bin) gain *= kTaperSteps[-params.taper.active][i];
      params.bin_gains[i][bin] = gain;
    }
  }
}

void derive(harmonic_bass_params_s& params) {
  const bass_range_s source = params.source_hz.active;
  params.source_bins = {source_bin_of(source.low, params.base_rate),
                        source_bin_of(source.high, params.base_rate)};
  params.mix_steps = mix_steps_of(params.mix_hz.active, params.base_rate);
  derive_bin_gains(params);
}

}  // namespace

void harmonic_bass_params_init(harmonic_bass_params_s* params, uint32_t base_rate) {
  *params = {};
  params->base_rate = base_rate;
  derive(*params);
}

void harmonic_bass_params_commit(harmonic_bass_params_s* params) {
  params->mode.commit();
  if (commit_all(params->gain, params->taper, params->order_gains, params->source_hz, params->mix_hz))
    derive(*params);
}

}  // namespace mivo
