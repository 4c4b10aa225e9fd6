// The stages of the generic power-of-two kernels. They work in place, on split blocks, and leave their
// results in bit-reversed order; the last pass sorts that out as it writes the output.
#pragma once

#include "engine/primitives/fft/pass_loops.h"
#include "engine/primitives/fft/pow2_tables.h"
#include "engine/primitives/vector_ops.h"

namespace mivo::fft {

template <size_t R>
MIVO_FFT_INLINE void store_bit_reversed(float* data, size_t stride, const std::array<Complex4, R>& z) {
  // Slot i takes the output whose number is i with its bits reversed. Dividing by 8 / R cuts the
  // list down to R entries: for R = 4 the leading 0, 4, 2, 6 become 0, 2, 1, 3.
  constexpr uint32_t kReversedOf8[] = {0, 4, 2, 6, 1, 5, 3, 7};
  MIVO_FFT_UNROLL
  for (uint32_t i = 0; i < R; ++i) store<kSplit>(data, i * stride, z[kReversedOf8[i] / (8 / R)]);
}

// Butterflies without factors over `size` values.
template <uint32_t R, Direction D, Layout From, Scaling S>
MIVO_FFT_INLINE void plain_stage(float* data, size_t size, float scale) {
  // Four neighbouring columns go through at once, so `stride` must be a multiple of four. Each
  // step loads all R blocks before it stores into the same R places; this lets it work in place,
  // even when it turns interleaved values into split blocks.
  const size_t stride = size / R;
  for (float* block = data; block < data + 2 * stride; block += 2 * kLanes) {
    store_bit_reversed(block, stride, butterfly<D>(load_inputs<R, Complex4, From, S>(block, stride, scale)));
  }
}

template <uint32_t R, Direction D>
[[gnu::noinline]] void first_stage(float* buf, int n) {
  plain_stage<R, D, kInterleaved, kUnscaled>(buf, n, 1);
}

template <uint32_t R, Direction D>
[[gnu::noinline]] void scaled_first_stage(float* buf, int n, int log2_n) {
  plain_stage<R, D, kInterleaved, kScaled>(buf, n, pow2(-log2_n));
}

// Group 0 of a stage, whose factors are 1.
template <Direction D>
[[gnu::noinline]] void plain_group(float* group, int size) {
  plain_stage<4, D, kSplit, kUnscaled>(group, size, 1);
}

template <Direction D>
MIVO_FFT_INLINE std::array<Complex4, 4> twiddled_butterfly(const std::array<Complex4, 4>& u,
                                                           const std::array<Complex4, 3>& w) {
  return butterfly<D>(
      std::array{u[0], twiddled<D>(u[1], w[0]), twiddled<D>(u[2], w[1]), twiddled<D>(u[3], w[2])});
}

template <Direction D>
[[gnu::noinline]] void twiddled_group(float* group, int quarter_floats, int index) {
  // The factors depend on the group's number alone, so all columns share them. For `index` 1 and p
  // = 0 that is an eighth of a turn, 512 / 4096. `quarter_floats` is the distance between the four
  // inputs in floats: 8 for a group of 16 values.
  std::array<Complex4, 3> w;
  MIVO_FFT_UNROLL
  for (uint32_t p = 0; p < 3; ++p)
    w[p] = {splat(fft_pow2_twiddles[p].re[index]), splat(fft_pow2_twiddles[p].im[index])};
  const size_t stride = quarter_floats / 2;
  for (float* block = group; block < group + quarter_floats; block += 2 * kLanes) {
    store_bit_reversed(block, stride,
                       twiddled_butterfly<D>(load_inputs<4, Complex4, kSplit>(block, stride), w));
  }
}

// Each group is now a single block; transposing four of them gives each a lane.
template <Direction D>
[[gnu::noinline]] void reordering_pass(float* out, const float* buf, int n) {
  // `n` must be at least 16, or there is no run at all. `out` must not overlap `buf`, because
  // results scatter over the whole output while later blocks are still unread.
  const uint32_t groups = n / 4, runs = groups / kLanes;
  const uint16_t* offsets = fft_pow2_reorder_tables[std::countr_zero(runs)];
  for (uint32_t group = 0; group < groups; group += kLanes) {
    auto u = load_inputs<4, Complex4, kSplit>(buf + 2 * kLanes * group, kLanes);
    transpose(u[0], u[1], u[2], u[3]);
    // Lanes are neighbouring groups here, so each has its own factor, and the table's order lets
    // four load as one vector.
    std::array<Complex4, 3> w;
    MIVO_FFT_UNROLL
    for (uint32_t p = 0; p < 3; ++p)
      w[p] = {load4(fft_pow2_twiddles[p].re + group), load4(fft_pow2_twiddles[p].im + group)};
    const auto z = twiddled_butterfly<D>(u, w);
    MIVO_FFT_UNROLL
    for (uint32_t q = 0; q < 4; ++q) {
      // Result q of group g is bin q * groups + g with its bits reversed. The reversal is done in
      // two parts: the lane, the low two bits of g, becomes the high two, in steps of `runs`, and
      // the table reverses the run's number. With n = 64, group 5 is lane 1 of run 1, which gives
      // 2 * 4 + 2 = 10, so its results go to bins 10, 26, 42 and 58.
      float* first = out + offsets[group / kLanes] + 2 * q * groups;
      MIVO_FFT_UNROLL
      for (uint32_t lane = 0; lane < kLanes; ++lane) {
        store_complex(first, kReorderOffsets<kLanes>[lane] / 2 * runs, {z[q].re[lane], z[q].im[lane]});
      }
    }
  }
}

}  // namespace mivo::fft

namespace mivo {

#define MIVO_FFT_POW2_STAGES(dir, direction)                                                     \
  inline constexpr auto& fft_pow2_first4_##dir = fft::first_stage<4, direction>;                 \
  inline constexpr auto& fft_pow2_first8_##dir = fft::first_stage<8, direction>;                 \
  inline constexpr auto& fft_pow2_first4_##dir##_scaled = fft::scaled_first_stage<4, direction>; \
  inline constexpr auto& fft_pow2_first8_##dir##_scaled = fft::scaled_first_stage<8, direction>; \
  inline constexpr auto& fft_pow2_group4_##dir = fft::plain_group<direction>;                    \
  inline constexpr auto& fft_pow2_group4_twiddled_##dir = fft::twiddled_group<direction>;        \
  inline constexpr auto& fft_pow2_last_pass_##dir = fft::reordering_pass<direction>

MIVO_FFT_POW2_STAGES(fwd, fft::kForward);
MIVO_FFT_POW2_STAGES(inv, fft::kInverse);

#undef MIVO_FFT_POW2_STAGES

}  // namespace mivo
