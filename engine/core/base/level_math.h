// The two units of level, and the cheap exponentials, logarithms and curves built on them.
//
// db16 is an integer in 1/16 dB, the unit of the public interface. level130 is a float with 1.0 = 130 dB,
// the unit inside the engine; -1 stands for silence.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {

inline constexpr float kDb16PerLevel = 2080.0f;
inline constexpr float kLevelPerDb16 = 0.00048076923f;
inline constexpr float kSilentLevel = -1.0f;

// Octaves of amplitude per level130 unit, 6.5 log2(10): shortened, as nearly every gain uses it, and exact.
inline constexpr float kOctavesPerLevel = 21.592773f;
inline constexpr float kOctavesPerLevelExact = 21.592533f;

inline constexpr float kLevelPerPowerOctave = 0.023156153f;      // 3.01 dB
inline constexpr float kLevelPerAmplitudeOctave = 0.046312306f;  // 6.02 dB

inline constexpr float kHalfPower = 0.70710677f;  // the linear gain of -3.01 dB

constexpr int32_t db16_from_db(int32_t db) { return 16 * db; }
constexpr float level_from_db(double db) { return static_cast<float>(db / 130); }

inline constexpr float kPowerFloorLevel = level_from_db(-180);

// Both divide by 2080 and may differ in the last bit. Most setters use the second.
constexpr float level_from_db16(int32_t db16) { return static_cast<float>(db16) * kLevelPerDb16; }
constexpr float level_from_db16_setting(int32_t db16) {
  return static_cast<float>(db16) * 0x1p-15f * 0.9846154f * 16;
}

inline int32_t db16_from_level(float level) {
  return static_cast<int32_t>(std::floor(level * kDb16PerLevel));
}
inline int32_t db32_from_level(float level) {
  return static_cast<int32_t>(std::floor(level * (2 * kDb16PerLevel)));
}

constexpr float clamp_level(float level) { return std::min(std::max(level, -1.0f), 1.0f); }

// 2^f for 0 <= f < 1 is 1 + c1 f + c2 f^2 + c3 f^3 within 7e-4.
inline constexpr float kExp2Linear = 0.6862793f, kExp2Square = 0.25482178f, kExp2Cube = 0.058898926f;

// The exponentials hold for results from 2^-126 to 2^127.
inline float exp2_approx(float x) {
  const float octaves = std::floor(x);
  const float f = x - octaves;
  return (((kExp2Cube * f + kExp2Square) * f + kExp2Linear) * f + 1) * pow2(static_cast<int32_t>(octaves));
}

inline f32x4 exp2_approx(f32x4 x) {
  const f32x4 octaves = floor4(x);
  const f32x4 f = x - octaves;
  const f32x4 mantissa =
      fma4(fma4(fma4(splat(kExp2Cube), f, splat(kExp2Square)), f, splat(kExp2Linear)), f, splat(1));
  return from_bits(bits_of(mantissa) + (truncate4(octaves) << 23));
}

// 2^(x k).
inline float exp2_scaled(float x, float k) { return exp2_approx(x * k); }
float exp2_scaled_precise(float x, float k);  // within 9e-5
void exp2_scaled_vector(float* out, const float* in, uint32_t n, float k);
void exp2_scaled_vector4(float* out, const float* in, uint32_t n, float k);  // n a multiple of 4

inline float gain_from_level(float level) { return exp2_scaled(level, kOctavesPerLevel); }

// x = mantissa * 2^exponent with 0.5 <= |mantissa| < 1, as frexp gives it; both are 0 for 0.
struct SplitFloat {
  float mantissa;
  int32_t exponent;
};

inline SplitFloat split_float(float x) {
  const double wide = x;  // a denormal float is a normal double
  if (wide == 0) return {0, 0};
  constexpr uint64_t kExponentField = uint64_t{0x7FF} << 52;
  constexpr uint64_t kExponentOfHalf = 1022;
  const auto bits = std::bit_cast<uint64_t>(wide);
  return {static_cast<float>(std::bit_cast<double>((bits & ~kExponentField) | kExponentOfHalf << 52)),
          static_cast<int32_t>((bits & kExponentField) >> 52) - static_cast<int32_t>(kExponentOfHalf)};
}

// log2(x) for x > 0: within 0.01, within 0.0009, and within 5e-6.
inline float log2_approx(float x) {
  const auto [m, exponent] = split_float(x);
  return ((4 * m - 2.6666667f) - 1.3333334f * (m * m)) + static_cast<float>(exponent);
}
float log2_cubic(float x);
float log2_table(float x);

inline float level_from_power(float power) {
  return power > 0 ? std::max(log2_approx(power) * kLevelPerPowerOctave, kPowerFloorLevel) : kPowerFloorLevel;
}

inline float level_from_amplitude(float amplitude) {
  return log2_approx(amplitude) * kLevelPerAmplitudeOctave;
}

// A one-pole attack and release whose lag behind a rise, and whose speed of fall, are both bounded.
struct level_smoother_s {
  float rise_lag;   // negative: the result is never further below a rising input
  float fall_step;  // negative: the largest fall per call
  float attack;
  float release;
};

inline float level_smoother(const level_smoother_s& c, float previous, float input) {
  const bool rising = input >= previous;
  const float share = rising ? c.attack : c.release;
  const float floor = rising ? input + c.rise_lag : previous + c.fall_step;
  return std::max(floor, (1 - share) * previous + share * input);
}

// A curve a + 2 g(d) over d = (b - a) / 2: a bounded line below 0, a bend up to `bend_end`, then unit slope.
struct level_knee_s {
  float fall_floor;
  float fall_slope;
  float bend;
  float bend_end;
  float rise_offset;
};

float level_knee_quadratic(const level_knee_s& knee, float a, float b);
float level_knee_cubic(const level_knee_s& knee, float a, float b);

// What adding the power of a level `distance` below raises a level by, over 16. Good up to 20 dB.
constexpr float power_sum_excess(float distance) {
  return ((0.23647338f - 0.63515127f * distance) * distance - 0.030754402f) * distance + 0.0014472456f;
}

// The level of the summed powers.
inline float level_soft_max(float a, float b) {
  constexpr float kReach = 0.15384616f;  // 20 dB
  const float larger = std::max(a, b);
  const float distance = std::abs(a - b);
  return distance >= kReach ? larger : clamp_level(power_sum_excess(distance) * 16 + larger);
}

}  // namespace mivo
