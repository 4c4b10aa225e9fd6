// Stateless operations on float buffers. `vec_` counts floats; `cvec_` counts interleaved complex values.
//
// Most come as `_aligned` (pointers on 16 bytes, a count that is a multiple of 4), as `_generic` (any
// pointer, any count) and under the bare name, which chooses between the two.
#pragma once

#include <bit>
#include <cstdint>

namespace mivo {

// 2^exponent for -126..127, assembled from its bits.
constexpr float pow2(int32_t exponent) {
  return std::bit_cast<float>(static_cast<uint32_t>(exponent + 127) << 23);
}

template <typename... Pointers>
inline bool suits_aligned_path(uint32_t count, const Pointers*... pointers) {
  return count % 4 == 0 && ((reinterpret_cast<uintptr_t>(pointers) % 16 == 0) && ...);
}

// Where alignment buys nothing, one body serves under all three names.
void cvec_zero(float* x, uint32_t n);
inline constexpr auto &cvec_zero_aligned = cvec_zero, &cvec_zero_generic = cvec_zero;

// y = x. The buffers do not overlap.
void cvec_copy(float* y, const float* x, uint32_t n);
inline constexpr auto &cvec_copy_aligned = cvec_copy, &cvec_copy_generic = cvec_copy;

// y += x * gain, fused.
void cvec_add_scaled(float* y, const float* x, uint32_t n, float gain);
inline constexpr auto &cvec_add_scaled_aligned = cvec_add_scaled, &cvec_add_scaled_generic = cvec_add_scaled;

// y = x * gain.
void cvec_scale_copy(float* y, const float* x, uint32_t n, float gain);
inline constexpr auto &cvec_scale_copy_aligned = cvec_scale_copy, &cvec_scale_copy_generic = cvec_scale_copy;

void vec_scale(float* x, uint32_t n, float gain);
inline constexpr auto &vec_scale_aligned = vec_scale, &vec_scale_generic = vec_scale;

// x *= 2^exponent, the exponent limited to -60..60. An exponent of 0 touches nothing.
void vec_scale_pow2(float* x, int32_t exponent, uint32_t n);
inline constexpr auto &vec_scale_pow2_aligned = vec_scale_pow2, &vec_scale_pow2_generic = vec_scale_pow2;

void vec_fill(float* x, uint32_t n, float value);
inline constexpr auto &vec_fill_aligned = vec_fill, &vec_fill_generic = vec_fill;

// y = x * (2^exponent * gain) over 32 floats.
void vec_scale_pow2_copy32(float* y, const float* x, int32_t exponent, float gain);
inline constexpr auto &vec_scale_pow2_copy32_aligned = vec_scale_pow2_copy32,
                      &vec_scale_pow2_copy32_generic = vec_scale_pow2_copy32;

// y = max(x, floor) over 32 floats; a NaN on either side gives NaN.
void vec_max_const32(float* y, const float* x, float floor);

// The largest magnitude; NaN if there is one.
float vec_peak_abs_aligned(const float* x, uint32_t n);
float vec_peak_abs_generic(const float* x, uint32_t n);
inline float vec_peak_abs(const float* x, uint32_t n) {
  return suits_aligned_path(n, x) ? vec_peak_abs_aligned(x, n) : vec_peak_abs_generic(x, n);
}

// The sum of squares times 2^-exponent. The two paths add in different orders.
float vec_energy_aligned(const float* x, int32_t exponent, uint32_t n);
float vec_energy_generic(const float* x, int32_t exponent, uint32_t n);
inline float vec_energy(const float* x, int32_t exponent, uint32_t n) {
  return suits_aligned_path(n, x) ? vec_energy_aligned(x, exponent, n) : vec_energy_generic(x, exponent, n);
}

// The operations need no set-up; returns 0.
int vec_init();

}  // namespace mivo
