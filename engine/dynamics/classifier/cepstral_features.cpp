#include "engine/dynamics/classifier/cepstral_features.h"

#include <algorithm>
#include <cmath>

#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

constexpr uint32_t kFilters = 19;
constexpr uint32_t kWidestFilter = 9;
constexpr float kFilterFloor = 2.5e-6f;

template <typename T>
using PerFilter = std::array<T, kFilters>;

constexpr PerBaseRate<PerFilter<uint32_t>> kFirstBins = {{
    {0, 3, 5, 8, 11, 13, 15, 17, 18, 19, 21, 22, 23, 25, 27, 29, 32, 35, 38},
    {0, 2, 4, 6, 9, 11, 13, 14, 17, 18, 19, 20, 21, 22, 23, 25, 27, 29, 31},
    {0, 2, 4, 6, 8, 10, 12, 14, 15, 17, 18, 19, 20, 21, 23, 24, 26, 28, 30},
}};

constexpr PerBaseRate<PerFilter<uint32_t>> kBinCounts = {{
    {6, 6, 7, 6, 5, 5, 4, 3, 4, 4, 3, 4, 5, 5, 6, 7, 7, 7, 9},
    {5, 5, 6, 6, 5, 4, 5, 5, 3, 3, 3, 3, 3, 4, 5, 5, 5, 6, 7},
    {5, 5, 5, 5, 5, 5, 4, 4, 4, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6},
}};

using FilterWeights = std::array<float, kWidestFilter>;

// Triangles of height 1, with one foot on the bin below a filter's first and the other on its last.
constexpr PerBaseRate<PerFilter<FilterWeights>> kWeights = [] {
  PerBaseRate<PerFilter<FilterWeights>> weights{};
  for (size_t rate = 0; rate < weights.size(); ++rate) {
    for (uint32_t filter = 0; filter < kFilters; ++filter) {
      const uint32_t count = kBinCounts[rate][filter];
      for (uint32_t bin = 1; bin < count; ++bin)
        weights[rate][filter][bin - 1] = static_cast<float>(2.0 * std::min(bin, count - bin) / count);
    }
  }
  // The outermost two at 48 kHz are sampled at the bins' own frequencies, which come in pairs in the bass.
  weights[base_rate_index(48000)].front() = {0.5144f, 0.5144f, 0.5471f, 0.5471f};
  weights[base_rate_index(48000)].back() = {0.1459f, 0.5667f, 0.9662f, 0.6533f, 0.2903f};
  return weights;
}();

// sqrt(8/19) cos(pi (2 filter + 1) order / 38), for the orders from 1 up.
constexpr PerFilter<Cepstrum> kCosines = [] {
  PerFilter<Cepstrum> cosines{};
  for (uint32_t filter = 0; filter < kFilters; ++filter) {
    for (uint32_t order = 1; order <= kCepstralCoefficients; ++order) {
      const double cosine = constant::cos_pi((filter + 0.5) * order / kFilters);
      cosines[filter][order - 1] = static_cast<float>(constant::sqrt(8.0 / kFilters) * cosine);
    }
  }
  return cosines;
}();

}  // namespace

void CepstrumModule::accumulate(const classifier_frame_s& frame, uint32_t rate_index) {
  PerFilter<float> logs;
  for (uint32_t filter = 0; filter < kFilters; ++filter) {
    const FilterWeights& weights = kWeights[rate_index][filter];
    const float* bins = &frame.magnitudes[kFirstBins[rate_index][filter]];
    const float sum = std::inner_product(bins, bins + kBinCounts[rate_index][filter], weights.begin(), 0.0f);
    logs[filter] = classifier_log(2, sum / 4 + kFilterFloor);
  }

  // The transform ignores what all logarithms share. Taking it out first leaves silence exactly 0, where
  // rounding would leave a residue for the flux to magnify.
  Cepstrum cepstrum{};
  for (uint32_t filter = 0; filter < kFilters; ++filter) {
    for (uint32_t order = 0; order < kCepstralCoefficients; ++order)
      cepstrum[order] += (logs[filter] - logs[0]) * kCosines[filter][order];
  }
  history_.push(cepstrum);
}

CepstrumFeatures CepstrumModule::finalize() const {
  const auto half_step = [](const Cepstrum& row, uint32_t order) {
    return (row[order + 1] - row[order]) / 2;
  };
  return {history_.column_moments(), history_.column_moments<kCepstralCoefficients - 1>(half_step)};
}

void CepstralFluxModule::accumulate(const Cepstrum& cepstrum) {
  float distance = 0, squares = 0;
  for (uint32_t order = 0; order < kCepstralCoefficients; ++order) {
    distance += std::abs(cepstrum[order] - previous_[order]);
    squares += cepstrum[order] * cepstrum[order] + previous_[order] * previous_[order];
  }
  history_.push(ratio_or_zero(distance, kCepstralCoefficients * std::sqrt(squares)));
  previous_ = cepstrum;
}

}  // namespace mivo
