// What the models are shown. Their tables name a feature by its place in this record and were trained on
// these scalings: after any change here or in a feature module, run tools/train_classifier.py.
//
// Means and deviations are over the last 32 frames. E is the mean level of those frames.
#pragma once

#include <array>
#include <cstdint>

#include "engine/dynamics/classifier/cadence.h"

namespace mivo {

inline constexpr uint32_t kAnalysisBands = 8;  // up to about 8 kHz
inline constexpr uint32_t kCepstralCoefficients = 8;

template <typename T>
using PerAnalysisBand = std::array<T, kAnalysisBands>;

template <typename T>
struct Moments {
  T mean;
  T deviation;
};

struct BandMeasures {
  float log_level;
  float level;  // over 32 E; its mean is thus 1/32 for anything but silence
  float bass_share;
  float log_bass;
  PerAnalysisBand<float> shares;  // of the frame's total
  PerAnalysisBand<float> sums;    // over 512 E
};

struct RhythmFeatures {
  float log_onset_height;
  float onset_rate;  // per frame
  float periodicity;
  float peak_to_valley;
};

// How strongly a band's level swings 1 to 16 times within the history, relative to its mean.
using ModulationSpectrum = std::array<float, kHistoryFrames / 2>;

struct BandFeatures {
  Moments<BandMeasures> measures;
  Moments<std::array<float, kAnalysisBands - 1>> steps;  // from each band's sum to the next
  RhythmFeatures rhythm;
  PerAnalysisBand<ModulationSpectrum> modulation;
};

// The level that is left without the strongest spectral peak, and without the strongest two; then the
// level of the second peak.
using PeakMeasures = std::array<float, 3>;

struct PeakFeatures {
  Moments<PeakMeasures> measures;
  std::array<float, 2> burst_level;  // of each remainder: the mean of its two highest frames ...
  std::array<float, 2> burst_ratio;  // ... and that mean over the mean of the other frames
};

using Cepstrum = std::array<float, kCepstralCoefficients>;

struct CepstrumFeatures {
  Moments<Cepstrum> coefficients;
  Moments<std::array<float, kCepstralCoefficients - 1>> steps;  // half the way from each to the next
};

struct ClassifierFeatures {
  BandFeatures band;
  Moments<PerAnalysisBand<float>> roughness;
  Moments<PerAnalysisBand<float>> contrast;
  PeakFeatures peak;
  CepstrumFeatures cepstrum;
  Moments<float> cepstral_flux;
  Moments<float> spectral_flux;
};

inline constexpr uint32_t kFeatureCount = 262;
using FeatureVector = std::array<float, kFeatureCount>;
static_assert(sizeof(ClassifierFeatures) == sizeof(FeatureVector));

}  // namespace mivo
