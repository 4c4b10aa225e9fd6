/*
 * Supplies a cheap polynomial logarithm, and the mean and deviation of a whole frame history, four
 * frames at a time.
 */
#include "engine/dynamics/classifier/feature_math.h"

#include <cmath>
#include <numbers>

#include "engine/core/base/level_math.h"
#include "engine/primitives/simd.h"

namespace mivo {

// The test for 1 gives an exact result where the fit is slightly off. For 1/8, m is 0.5 and the
// exponent -2, which yields about -2.9996 instead of -3.
float classifier_log(int32_t octaves, float x) {
  constexpr int32_t kLowestExponent = -30;
  constexpr float kFloorOctaves = -48;
  constexpr float kScale = std::numbers::ln2_v<float> / 64;
  if (x == 1) return static_cast<float>(octaves) * kScale;

  const auto [m, exponent] = split_float(x);
  // An eighth of -log2(m).
  const float fit = ((0.51502264f - 0.15321201f * m) * m - 0.7545026f) * m + 0.39259154f;
  // Zero and negative input also land on the floor, so the result stays finite.
  const float log2 =
      x > 0 && exponent >= kLowestExponent ? static_cast<float>(exponent) - 8 * fit : kFloorOctaves;
  return (static_cast<float>(octaves) + log2) * kScale;
}

// The deviation divides by the full 32 frames, not by 31. The scale applies to both moments.
Moments<float> moments_of(const FrameSeries& series, float scale) {
  f32x4 sum{}, squares{};
  for (uint32_t frame = 0; frame < kHistoryFrames; frame += kLanes) sum += load4(&series[frame]);
  const float mean = lane_sum(sum) / kHistoryFrames;
  for (uint32_t frame = 0; frame < kHistoryFrames; frame += kLanes) {
    const f32x4 distance = (load4(&series[frame]) - mean) * scale;
    squares += distance * distance;
  }
  return {mean * scale, std::sqrt(lane_sum(squares) / kHistoryFrames)};
}

}  // namespace mivo
