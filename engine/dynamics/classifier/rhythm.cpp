/*
 * Measures how often and how regularly sounds set in over the frame history. The bass and treble
 * levels become one onset curve, whose peaks give the height and rate of onsets. Its
 * autocorrelation is then searched for peaks and valleys, which show how clearly the onsets
 * repeat. One class does all three searches with different comparisons, and nothing is kept
 * between calls.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/dynamics/classifier/band_features.h"

namespace mivo {
namespace {

constexpr float kSlopeGain = 0.5413411f;
constexpr uint32_t kLags = 25;
constexpr float kCorrelationAtZero = 1.0f / 16;
constexpr float kWeakestRepeat = 0.00625f;  // a tenth of that
constexpr float kShallowestValley = 0x1p-13f;

using Correlation = std::array<float, kLags>;

// The slope across both neighbours, with falls cut to 0. Outside the history the level counts as
// 0, so a steady level of 1 gives 0.54 at the first frame and 0 at the others.
float rise_at(const FrameSeries& level, uint32_t frame) {
  const float before = frame > 0 ? level[frame - 1] : 0;
  const float after = frame + 1 < kHistoryFrames ? level[frame + 1] : 0;
  return std::max(kSlopeGain * (after - before), 0.0f);
}

// Dividing by the level of the whole history makes the curve independent of loudness.
FrameSeries onset_curve(const FrameSeries& bass, const FrameSeries& treble) {
  const float total = sum_of(bass) + sum_of(treble);
  FrameSeries onsets;
  for (uint32_t frame = 0; frame < kHistoryFrames; ++frame)
    onsets[frame] = ratio_or_zero(rise_at(bass, frame) + rise_at(treble, frame), total);
  return onsets;
}

Correlation autocorrelation(const FrameSeries& onsets) {
  Correlation correlation;
  for (uint32_t lag = 0; lag < kLags; ++lag) {
    const float sum = std::inner_product(onsets.begin() + lag, onsets.end(), onsets.begin(), 0.0f);
    // A longer lag has fewer products, 32 at lag 0 but 8 at lag 24, so the mean is taken rather
    // than the sum.
    correlation[lag] = sum / static_cast<float>(kHistoryFrames - lag);
  }
  // Copied because the loop overwrites the first element, by which the others must still be
  // divided.
  const float power = correlation[0];
  for (float& value : correlation) value = ratio_or_zero(value, power) * kCorrelationAtZero;
  return correlation;
}

// The local extremes of a curve: the values that `beat` the two after them and at least tie with the two
// before.
class Extremes {
 public:
  template <typename Beats>
  Extremes(std::span<const float> curve, Beats beats, float threshold) {
    // The two values at either end cannot be extremes, which keeps the correlation's own maximum
    // at lag 0 out. A plateau counts once, at its last value: in 1 3 3 2 1 only the second 3
    // passes.
    for (size_t i = 2; i + 2 < curve.size(); ++i) {
      const float value = curve[i];
      if (beats(curve[i - 2], value) || beats(curve[i - 1], value)) continue;
      if (!beats(value, curve[i + 1]) || !beats(value, curve[i + 2]) || !beats(value, threshold)) continue;
      if (count_ == 0 || beats(value, best_)) {
        // The first extreme fills both places, so that alone it is its own mean. The next one
        // always displaces that copy: peaks of 0.04 and then 0.02 give a mean of 0.03.
        second_ = count_ == 0 ? value : best_;
        best_ = value;
      } else if (count_ == 1 || beats(value, second_)) {
        second_ = value;
      }
      sum_ += value;
      ++count_;
    }
  }

  float count() const { return static_cast<float>(count_); }
  float mean() const { return ratio_or_zero(sum_, count()); }
  float mean_of_best_two() const { return (best_ + second_) / 2; }

 private:
  uint32_t count_ = 0;
  float sum_ = 0;
  float best_ = 0;
  float second_ = 0;
};

}  // namespace

RhythmFeatures content_classifier_rhythm(const FrameSeries& bass, const FrameSeries& treble) {
  const FrameSeries curve = onset_curve(bass, treble);
  const Extremes onsets(curve, std::greater(), sum_of(curve) / kHistoryFrames);

  const Correlation correlation = autocorrelation(curve);
  const float peak = Extremes(correlation, std::greater(), kWeakestRepeat).mean_of_best_two();
  // With no valley this is 0 and so is the ratio below. A positive valley up to 2^-13 leaves the
  // ratio equal to the peak; one of 2^-10 makes it an eighth of the peak.
  const float valley = Extremes(correlation, std::less(), INFINITY).mean_of_best_two();
  return {
      .log_onset_height = onsets.count() > 0 ? classifier_log(6, onsets.mean() + 0x1p-6f) : 0,
      .onset_rate = onsets.count() / kHistoryFrames,
      .periodicity = peak / 2,
      .peak_to_valley = valley > 0 ? peak * kShallowestValley / std::max(valley, kShallowestValley) : 0,
  };
}

}  // namespace mivo
