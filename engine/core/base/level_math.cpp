/*
 * Approximates powers of two, base-2 logarithms and a knee curve. The exponentials and logarithms
 * split a number at a power of two, approximate only the part within one octave, and put the
 * exponent back. The two knees share one piecewise curve and differ in the bend they pass to it.
 */
#include "engine/core/base/level_math.h"

#include <array>

#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

// log2(0.5 + step / 400) over the mantissa's range.
constexpr int kLogStepsPerUnit = 400;
constexpr auto kLogTable = [] {
  std::array<float, kLogStepsPerUnit / 2 + 1> table{};
  for (size_t step = 0; step < table.size(); ++step) {
    table[step] = static_cast<float>(constant::log2(0.5 + static_cast<double>(step) / kLogStepsPerUnit));
  }
  return table;
}();

template <typename Bend>
float level_knee(const level_knee_s& knee, float a, float b, Bend bend) {
  const float half = a * 0.5f;
  const float d = b * 0.5f - half;
  if (d < 0) return 2 * (std::max(knee.fall_floor, knee.fall_slope * d) + half);
  // Doubled, this comes to b + 2 * rise_offset, so past the bend a no longer counts.
  if (d > knee.bend_end) return 2 * ((knee.rise_offset + d) + half);
  return 2 * (bend(d) + half);
}

}  // namespace

float exp2_scaled_precise(float x, float k) {
  // The Taylor series of 2^f: ln(2)^n / n!.
  constexpr float kSeries[] = {0.6931472f, 0.2402265f, 0.05550411f, 0.009618129f, 0.0013333558f};
  const float y = x * k;
  // Floor, not truncation, keeps f in [0, 1) when y is negative: -1.25 gives octaves -2 and f
  // 0.75, hence 1.682 / 4 = 0.42.
  const float octaves = std::floor(y);
  const float f = y - octaves;
  float mantissa = 1;
  float power = 1;
  for (float coefficient : kSeries) {
    power *= f;
    mantissa += coefficient * power;
  }
  return mantissa * pow2(static_cast<int32_t>(octaves));
}

void exp2_scaled_vector4(float* out, const float* in, uint32_t n, float k) {
  for (uint32_t i = 0; i + kLanes <= n; i += kLanes) store4(out + i, exp2_approx(load4(in + i) * k));
}

void exp2_scaled_vector(float* out, const float* in, uint32_t n, float k) {
  exp2_scaled_vector4(out, in, n, k);
  for (uint32_t i = n - n % kLanes; i < n; ++i) out[i] = exp2_scaled(in[i], k);
}

float log2_cubic(float x) {
  const auto [m, exponent] = split_float(x);
  const float square = m * m;
  // The polynomial is exactly -1 at m = 0.5 and 0 at m = 1, so the result does not jump where the
  // exponent steps.
  return (((6.12890625f * m - 3.1640625f) - 4.23828125f * square) + 1.2734375f * (m * square)) +
         static_cast<float>(exponent);
}

float log2_table(float x) {
  const auto [m, exponent] = split_float(x);
  // For x = 3, m is 0.75 and the exponent 2: step 100 gives -0.415, and the sum 1.585. The clamp
  // keeps both table reads in range even for m = 0, which would index below the table.
  const int step = std::clamp(static_cast<int>((m - 0.5f) * kLogStepsPerUnit), 0, kLogStepsPerUnit / 2 - 1);
  const float past_step =
      (m - (static_cast<float>(step) * (1.0f / kLogStepsPerUnit) + 0.5f)) * kLogStepsPerUnit;
  return past_step * (kLogTable[step + 1] - kLogTable[step]) + kLogTable[step] + static_cast<float>(exponent);
}

float level_knee_quadratic(const level_knee_s& knee, float a, float b) {
  return level_knee(knee, a, b, [&](float d) { return (4 * d) * (4 * d) * knee.bend; });
}

float level_knee_cubic(const level_knee_s& knee, float a, float b) {
  return level_knee(knee, a, b, [&](float d) { return (2 * d) * (2 * d) * (2 * d) * knee.bend * 4; });
}

}  // namespace mivo
