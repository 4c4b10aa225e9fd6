// The DFTs of 2 to 8 points from which every kernel is made, on one complex value per input or on four.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/primitives/complex.h"

// A butterfly's values stay in registers only if its loops are unrolled and its helpers inlined.
#define MIVO_FFT_INLINE [[gnu::always_inline]] inline
#define MIVO_FFT_UNROLL _Pragma("GCC unroll 8")

namespace mivo::fft {

enum Direction { kForward, kInverse };
enum Scaling { kUnscaled, kScaled };

inline constexpr float kSin60 = 0.8660254f;
inline constexpr float kSin45 = 0.70710677f;
inline constexpr float kCos72 = 0.309017f, kSin72 = 0.95105654f;
inline constexpr float kCos144 = -0.809017f, kSin144 = 0.58778524f;

MIVO_FFT_INLINE float fused(float a, float b, float c) { return std::fma(a, b, c); }
MIVO_FFT_INLINE f32x4 fused(f32x4 a, f32x4 b, f32x4 c) { return fma4(a, b, c); }

template <typename C>
MIVO_FFT_INLINE C times(C x, float gain) {
  return {x.re * gain, x.im * gain};
}

template <Scaling S, typename C>
MIVO_FFT_INLINE C scaled(C x, float scale) {
  return S == kScaled ? times(x, scale) : x;
}

// x times the forward factor w; an inverse transform takes the conjugate of w.
template <Direction D, typename C>
MIVO_FFT_INLINE C twiddled(C x, C w) {
  if constexpr (D == kForward) {
    return {fused(-x.im, w.im, x.re * w.re), fused(x.re, w.im, x.im * w.re)};
  } else {
    return {fused(x.im, w.im, x.re * w.re), fused(-x.re, w.im, x.im * w.re)};
  }
}

// x times -j, or times +j in an inverse transform. It is all that the butterflies know of direction.
template <Direction D, typename C>
MIVO_FFT_INLINE C quarter_turn(C x) {
  return D == kForward ? C{x.im, -x.re} : C{-x.im, x.re};
}

template <Direction D, typename C>
MIVO_FFT_INLINE std::array<C, 2> butterfly(const std::array<C, 2>& u) {
  return {u[0] + u[1], u[0] - u[1]};
}

template <Direction D, typename C>
MIVO_FFT_INLINE std::array<C, 3> butterfly(const std::array<C, 3>& u) {
  const C sum = u[1] + u[2];
  const C along = u[0] - times(sum, 0.5f);
  const C across = quarter_turn<D>(times(u[1] - u[2], kSin60));
  return {u[0] + sum, along + across, along - across};
}

template <Direction D, typename C>
MIVO_FFT_INLINE std::array<C, 4> butterfly(const std::array<C, 4>& u) {
  const C even_sum = u[0] + u[2], even_difference = u[0] - u[2];
  const C odd_sum = u[1] + u[3], odd_difference = quarter_turn<D>(u[1] - u[3]);
  return {even_sum + odd_sum, even_difference + odd_difference, even_sum - odd_sum,
          even_difference - odd_difference};
}

template <Direction D, typename C>
MIVO_FFT_INLINE std::array<C, 5> butterfly(const std::array<C, 5>& u) {
  const C sum1 = u[1] + u[4], difference1 = u[1] - u[4];
  const C sum2 = u[2] + u[3], difference2 = u[2] - u[3];
  const C along1 = u[0] + times(sum1, kCos72) + times(sum2, kCos144);
  const C along2 = u[0] + times(sum1, kCos144) + times(sum2, kCos72);
  const C across1 = quarter_turn<D>(times(difference1, kSin72) + times(difference2, kSin144));
  const C across2 = quarter_turn<D>(times(difference1, kSin144) - times(difference2, kSin72));
  return {u[0] + sum1 + sum2, along1 + across1, along2 + across2, along2 - across2, along1 - across1};
}

template <Direction D, typename C>
MIVO_FFT_INLINE std::array<C, 6> butterfly(const std::array<C, 6>& u) {
  const C difference1 = u[1] - u[4], difference2 = u[2] - u[5];
  const C by_sixth = times(quarter_turn<D>(difference1), kSin60) + times(difference1, 0.5f);
  const C by_third = times(quarter_turn<D>(difference2), kSin60) - times(difference2, 0.5f);
  const auto even = butterfly<D>(std::array{u[0] + u[3], u[1] + u[4], u[2] + u[5]});
  const auto odd = butterfly<D>(std::array{u[0] - u[3], by_sixth, by_third});
  return {even[0], odd[0], even[1], odd[1], even[2], odd[2]};
}

template <Direction D, typename C>
MIVO_FFT_INLINE std::array<C, 8> butterfly(const std::array<C, 8>& u) {
  const auto even = butterfly<D>(std::array{u[0], u[2], u[4], u[6]});
  const auto odd = butterfly<D>(std::array{u[1], u[3], u[5], u[7]});
  const C odd1 = times(odd[1] + quarter_turn<D>(odd[1]), kSin45);
  const C odd2 = quarter_turn<D>(odd[2]);
  const C odd3 = times(quarter_turn<D>(odd[3]) - odd[3], kSin45);
  return {even[0] + odd[0], even[1] + odd1, even[2] + odd2, even[3] + odd3,
          even[0] - odd[0], even[1] - odd1, even[2] - odd2, even[3] - odd3};
}

// Lane i of the j-th value changes places with lane j of the i-th.
MIVO_FFT_INLINE void transpose(Complex4& a, Complex4& b, Complex4& c, Complex4& d) {
  transpose4(a.re, b.re, c.re, d.re);
  transpose4(a.im, b.im, c.im, d.im);
}

// A whole transform that is a single butterfly.
template <uint32_t N, Direction D, Scaling S>
MIVO_FFT_INLINE void butterfly_kernel(float* out, const float* in) {
  std::array<Complex, N> u;
  MIVO_FFT_UNROLL
  for (uint32_t t = 0; t < N; ++t) u[t] = scaled<S>(load_complex(in, t), 1.0f / N);
  const auto z = butterfly<D>(u);
  MIVO_FFT_UNROLL
  for (uint32_t s = 0; s < N; ++s) store_complex(out, s, z[s]);
}

}  // namespace mivo::fft
