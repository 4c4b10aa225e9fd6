#include "engine/dynamics/classifier/spectral_features.h"

#include <algorithm>
#include <cmath>

#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {
namespace {

// A band is flat unless its normalised magnitudes spread by more than this.
constexpr float kFlatSpread = 2e-7f;
// A bin is high or low within this share of its band's spread from the top or the bottom.
constexpr float kContrastMargin = 0.2f;
constexpr float kContrastFloor = 1e-5f;

constexpr ptrdiff_t kPeakReach = 5;  // bins
constexpr float kBurstRatioScale = 0x1p-15f;

float band_contrast(std::span<const float> bins, float normalisation) {
  const auto [lowest, highest] = std::ranges::minmax(bins);
  if (!(highest * normalisation > lowest * normalisation + kFlatSpread)) return 0;

  const auto floored_mean_near = [&, margin = kContrastMargin * (highest - lowest)](float extreme) {
    float sum = 0, count = 0;
    for (const float magnitude : bins) {
      const auto is_near = static_cast<float>(std::abs(magnitude - extreme) <= margin);
      sum += is_near * magnitude;
      count += is_near;
    }
    return sum / count + kContrastFloor;
  };
  return -2 * classifier_log(0, floored_mean_near(lowest) / floored_mean_near(highest));
}

// Clears the bins around the largest and returns their sum.
float take_peak(PerBin<float>& magnitudes) {
  const ptrdiff_t peak =
      std::max_element(magnitudes.begin(), magnitudes.begin() + kBins) - magnitudes.begin();
  const std::span window(magnitudes.begin() + std::max<ptrdiff_t>(peak - kPeakReach, 0),
                         magnitudes.begin() + std::min<ptrdiff_t>(peak + kPeakReach, kBins));
  const float sum = sum_of(window);
  std::ranges::fill(window, 0.0f);
  return sum;
}

struct Burst {
  float top_two_sum, others_sum;
};

// The two largest levels, and the sum of the others in the order of the frames: a level is added where it
// stands, or, while it is one of the two largest so far, where a later one takes its place. The sum thus
// keeps the same order on every library.
Burst burst_of(const FrameSeries& levels) {
  float largest = std::max(levels[0], levels[1]), second = std::min(levels[0], levels[1]);
  float others = 0;
  for (size_t frame = 2; frame < levels.size(); ++frame) {
    float level = levels[frame];
    if (level > second) std::swap(level, second);
    if (second > largest) std::swap(second, largest);
    others += level;
  }
  return {largest + second, others};
}

}  // namespace

void RoughnessModule::accumulate(const classifier_frame_s& frame, const AnalysisBands& bands) {
  const float norm = std::sqrt(vec_energy_generic(frame.magnitudes.data(), 0, kBinStride));
  PerAnalysisBand<float> row;
  for (uint32_t band = 0; band < kAnalysisBands; ++band) {
    const auto bins = bands.of(frame, band);
    float steps = 0;
    for (size_t bin = 1; bin < bins.size(); ++bin) steps += std::abs(bins[bin] - bins[bin - 1]);
    row[band] = ratio_or_zero(steps, static_cast<float>(bins.size()) * norm);
  }
  history_.push(row);
}

void ContrastModule::accumulate(const classifier_frame_s& frame, const AnalysisBands& bands) {
  const float normalisation = std::ldexp(1.0f, frame.exponent);
  PerAnalysisBand<float> row;
  for (uint32_t band = 0; band < kAnalysisBands; ++band)
    row[band] = band_contrast(bands.of(frame, band), normalisation);
  history_.push(row);
}

void SpectralFluxModule::accumulate(const classifier_frame_s& frame) {
  f32x4 change{};
  for (uint32_t bin = 0; bin < kBinStride; bin += kLanes)
    change += abs4(load4(&frame.magnitudes[bin]) - load4(&previous_.magnitudes[bin]));
  history_.push(std::min(ratio_or_zero(lane_sum(change), frame.total + previous_.total), 1.0f));
  previous_ = frame;
}

void PeakModule::accumulate(const classifier_frame_s& frame) {
  PerBin<float> rest = frame.magnitudes;
  const float without_first = std::max(frame.level() - take_peak(rest) / kMagnitudePerLevel, 0.0f);
  const float second = take_peak(rest);
  history_.push({without_first, std::max(without_first - second / kMagnitudePerLevel, 0.0f),
                 without_first > 0 ? second / 16 : 0});
}

PeakFeatures PeakModule::finalize(float energy) const {
  const float scale = 1 / (32 * energy);
  PeakFeatures features;
  features.measures = history_.column_moments(scale);
  // The second peak's level was stored eight times as large as the remainders.
  features.measures.mean.back() /= 8;
  features.measures.deviation.back() /= 8;

  for (uint32_t column = 0; column < features.burst_level.size(); ++column) {
    const Burst sums = burst_of(history_.series([=](const PeakMeasures& row) { return row[column]; }));
    const float burst = sums.top_two_sum / 2;
    const float others = sums.others_sum / (kHistoryFrames - 2);
    features.burst_level[column] = burst * scale;
    if (others * scale / 2 >= kBurstRatioScale)
      features.burst_ratio[column] = burst / others * kBurstRatioScale;
    else
      features.burst_ratio[column] = others > 0 ? burst * scale : 0;
  }
  return features;
}

}  // namespace mivo
