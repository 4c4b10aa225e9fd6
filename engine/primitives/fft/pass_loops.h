// The loops of a self-sorting (Stockham) decimation-in-time FFT, four butterflies at a time.
//
// A pass of radix R and span L (the product of the earlier radices) over n values has n / (R L) columns.
// With W(M) = e^(-j 2 pi / M), for each column c, each k < L and each output s < R:
//
//   dst[(c R + s) L + k] = sum over t < R of W(R)^(t s) W(R L)^(t k) src[c L + k + t n / R]
#pragma once

#include <type_traits>

#include "engine/primitives/fft/butterflies.h"
#include "engine/primitives/fft/twiddles.h"

namespace mivo::fft {

// One value or four from `index` on; four values of split blocks are a whole block.
template <typename C, Layout L>
MIVO_FFT_INLINE C load(const float* data, size_t index) {
  if constexpr (std::is_same_v<C, Complex>) {
    const float* real = data + real_offset(L, index);
    return {real[0], real[imaginary_distance(L)]};
  } else {
    const f32x4 low = load4_once(data + 2 * index), high = load4_once(data + 2 * index + kLanes);
    return L == kSplit ? C{low, high} : C{shuffle<0, 2, 4, 6>(low, high), shuffle<1, 3, 5, 7>(low, high)};
  }
}

template <Layout L>
MIVO_FFT_INLINE void store(float* data, size_t index, Complex value) {
  float* real = data + real_offset(L, index);
  real[0] = value.re;
  real[imaginary_distance(L)] = value.im;
}

template <Layout L>
MIVO_FFT_INLINE void store(float* data, size_t index, Complex4 value) {
  L == kSplit ? store_split(data + 2 * index, value) : store_complex4(data + 2 * index, 0, value);
}

// The inputs of a butterfly, `stride` values apart.
template <uint32_t R, typename C, Layout L, Scaling S = kUnscaled>
MIVO_FFT_INLINE std::array<C, R> load_inputs(const float* data, size_t stride, float scale = 1) {
  std::array<C, R> u;
  MIVO_FFT_UNROLL
  for (uint32_t t = 0; t < R; ++t) u[t] = scaled<S>(load<C, L>(data, t * stride), scale);
  return u;
}

// A first pass has a span of 1, hence no factors, and runs its lanes across columns. It leaves split
// blocks where a column's outputs fill whole ones.
constexpr Layout layout_after_first_pass(uint32_t radix) {
  return radix % kLanes == 0 ? kSplit : kInterleaved;
}

template <uint32_t R, Direction D>
MIVO_FFT_INLINE void first_column(float* dst, const float* src, size_t columns, size_t c) {
  const auto z = butterfly<D>(load_inputs<R, Complex, kInterleaved>(src + 2 * c, columns));
  MIVO_FFT_UNROLL
  for (uint32_t s = 0; s < R; ++s) store<layout_after_first_pass(R)>(dst + 2 * R * c, s, z[s]);
}

template <uint32_t R, Direction D>
MIVO_FFT_INLINE void first_four_columns(float* dst, const float* src, size_t columns, size_t c) {
  auto z = butterfly<D>(load_inputs<R, Complex4, kInterleaved>(src + 2 * c, columns));
  dst += 2 * R * c;
  if constexpr (layout_after_first_pass(R) == kSplit) {
    MIVO_FFT_UNROLL
    for (uint32_t s = 0; s < R; s += kLanes) {
      transpose(z[s], z[s + 1], z[s + 2], z[s + 3]);
      MIVO_FFT_UNROLL
      for (uint32_t lane = 0; lane < kLanes; ++lane) store<kSplit>(dst, lane * R + s, z[s + lane]);
    }
  } else {
    for (uint32_t lane = 0; lane < kLanes; ++lane) {
      for (uint32_t s = 0; s < R; ++s) store_complex(dst, lane * R + s, {z[s].re[lane], z[s].im[lane]});
    }
  }
}

// What a first pass does about the columns that its steps of four leave over.
enum Remainder {
  kNoRemainder,
  kSingleColumns,
  kOverlap,  // one more step, over the last four columns
};

template <uint32_t R, Direction D, Remainder Rest>
MIVO_FFT_INLINE void first_pass_loop(float* dst, const float* src, size_t n) {
  const size_t columns = n / R;
  size_t c = 0;
  for (; c + kLanes <= columns; c += kLanes) first_four_columns<R, D>(dst, src, columns, c);
  if constexpr (Rest == kSingleColumns) {
    for (; c < columns; ++c) first_column<R, D>(dst, src, columns, c);
  } else if constexpr (Rest == kOverlap) {
    first_four_columns<R, D>(dst, src, columns, columns - kLanes);
  }
}

// One column of a pass with factors. Its table has the layout of its source.
template <uint32_t R, Direction D, Layout From, Layout To, Scaling S>
struct TwiddledColumn {
  const float* table;
  size_t input_stride;
  size_t span;
  float scale = 1;

  MIVO_FFT_INLINE void run(float* dst, const float* src) const {
    size_t k = 0;
    for (; k + kLanes <= span; k += kLanes) step<Complex4>(dst, src, k);
    if constexpr (From == kInterleaved) {
      for (; k < span; ++k) step<Complex>(dst, src, k);
    }
  }

  // Every load comes before the first store, which lets a last pass run in place.
  template <typename C>
  MIVO_FFT_INLINE void step(float* dst, const float* src, size_t k) const {
    auto u = load_inputs<R, C, From, S>(src + 2 * k, input_stride, scale);
    MIVO_FFT_UNROLL
    for (uint32_t t = 1; t < R; ++t) u[t] = twiddled<D>(u[t], load<C, From>(table + 2 * k, (t - 1) * span));
    const auto z = butterfly<D>(u);
    MIVO_FFT_UNROLL
    for (uint32_t s = 0; s < R; ++s) store<To>(dst + 2 * k, s * span, z[s]);
  }
};

template <uint32_t R, Direction D, Layout L>
MIVO_FFT_INLINE void twiddle_pass_loop(float* dst, const float* src, const float* table, size_t n,
                                       size_t span) {
  const TwiddledColumn<R, D, L, L, kUnscaled> column{table, n / R, span};
  for (size_t first = 0; first < n / R; first += span) column.run(dst + 2 * R * first, src + 2 * first);
}

template <uint32_t R, Direction D, Layout L, Scaling S>
MIVO_FFT_INLINE void last_pass_loop(float* dst, const float* src, const float* table, size_t n, float scale) {
  TwiddledColumn<R, D, L, kInterleaved, S>{table, n / R, n / R, scale}.run(dst, src);
}

}  // namespace mivo::fft
