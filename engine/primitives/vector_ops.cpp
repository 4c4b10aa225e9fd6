/*
 * Fills, copies, scales and measures float buffers, its loops taking kLanes values at a time.
 * Complex calls double the count and treat the interleaved parts as plain floats, since a real
 * gain acts on both alike. Most loops finish the leftover values one by one; the `_aligned`
 * measurements do not.
 */
#include "engine/primitives/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/primitives/simd.h"

namespace mivo {
namespace {

constexpr int32_t kMaxScaleExponent = 60;
constexpr uint32_t kFixedCount = 32;

void scale_floats(float* y, const float* x, size_t n, float gain) {
  const size_t whole = n - n % kLanes;
  for (size_t k = 0; k < whole; k += kLanes) store4(y + k, load4(x + k) * gain);
  for (size_t k = whole; k < n; ++k) y[k] = x[k] * gain;
}

// Magnitudes order like their bits, with NaN on top, and integers compare faster.
f32x4 peak_lanes(const float* x, uint32_t n) {
  // Zero is the smallest bit pattern a magnitude can have, so an empty buffer yields 0. Values
  // after the last full group are not looked at.
  i32x4 peak{};
  for (size_t k = 0; k + kLanes <= n; k += kLanes) {
    const i32x4 magnitude = bits_of(abs4(load4(x + k)));
    peak = magnitude > peak ? magnitude : peak;
  }
  return from_bits(peak);
}

float largest_lane(f32x4 v) {
  // Folds halves, then neighbours: {1, 5, 2, 3} becomes {2, 5, 2, 5}, and lane 0 then meets the 5.
  v = max4_nan(v, shuffle<2, 3, 0, 1>(v, v));
  return max4_nan(v, shuffle<1, 0, 3, 2>(v, v))[0];
}

f32x4 add_squares(f32x4 sum, const float* x) { return fma4(load4(x), load4(x), sum); }

}  // namespace

void cvec_zero(float* x, uint32_t n) { std::memset(x, 0, 2 * sizeof(float) * n); }

void cvec_copy(float* y, const float* x, uint32_t n) { std::memcpy(y, x, 2 * sizeof(float) * n); }

void cvec_add_scaled(float* y, const float* x, uint32_t n, float gain) {
  const size_t floats = size_t{2} * n;
  size_t k = 0;
  for (; k + kLanes <= floats; k += kLanes) store4(y + k, fma4(load4(x + k), splat(gain), load4(y + k)));
  for (; k < floats; ++k) y[k] = std::fma(x[k], gain, y[k]);
}

void cvec_scale_copy(float* y, const float* x, uint32_t n, float gain) {
  scale_floats(y, x, size_t{2} * n, gain);
}

void vec_scale(float* x, uint32_t n, float gain) { scale_floats(x, x, n, gain); }

void vec_scale_pow2(float* x, int32_t exponent, uint32_t n) {
  if (exponent != 0) vec_scale(x, n, pow2(std::clamp(exponent, -kMaxScaleExponent, kMaxScaleExponent)));
}

void vec_fill(float* x, uint32_t n, float value) {
  size_t k = 0;
  for (; k + kLanes <= n; k += kLanes) store4(x + k, splat(value));
  for (; k < n; ++k) x[k] = value;
}

void vec_scale_pow2_copy32(float* y, const float* x, int32_t exponent, float gain) {
  // Unlike vec_scale_pow2 this sets no limit, so the caller keeps `exponent` within -126..127.
  scale_floats(y, x, kFixedCount, pow2(exponent) * gain);
}

void vec_max_const32(float* y, const float* x, float floor) {
  for (uint32_t k = 0; k < kFixedCount; k += kLanes) store4(y + k, max4_nan(load4(x + k), splat(floor)));
}

float vec_peak_abs_aligned(const float* x, uint32_t n) { return largest_lane(peak_lanes(x, n)); }

float vec_peak_abs_generic(const float* x, uint32_t n) {
  f32x4 peak = peak_lanes(x, n);
  // Picks up what peak_lanes left out: for n = 7, the values at 4, 5 and 6.
  for (uint32_t k = n - n % kLanes; k < n; ++k) peak = max4_nan(peak, abs4(splat(x[k])));
  return largest_lane(peak);
}

float vec_energy_aligned(const float* x, int32_t exponent, uint32_t n) {
  f32x4 sum{};
  // Steps by whole groups to the end, so n = 6 would read x[6] and x[7] too.
  for (uint32_t k = 0; k < n; k += kLanes) sum = add_squares(sum, x + k);
  return lane_sum(sum) * pow2(-exponent);
}

float vec_energy_generic(const float* x, int32_t exponent, uint32_t n) {
  // Two independent sums, so one need not wait for the other's addition. Up to seven values remain
  // for the scalar loop: n = 13 leaves five.
  f32x4 first{}, second{};
  uint32_t k = 0;
  for (; k + 2 * kLanes <= n; k += 2 * kLanes) {
    first = add_squares(first, x + k);
    second = add_squares(second, x + k + kLanes);
  }
  float total = lane_sum(first + second);
  for (; k < n; ++k) total = std::fma(x[k], x[k], total);
  return total * pow2(-exponent);
}

int vec_init() { return 0; }

}  // namespace mivo
