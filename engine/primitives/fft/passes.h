// The radix passes as routines, each compiled once and shared by the kernels of all sizes.
//
// `n` is the transform's size and `table` is kTwiddles for the pass's radix, span and source layout. Source
// and destination do not overlap, but a last pass given a null source works in place on its destination.
#pragma once

#include "engine/primitives/fft/pass_loops.h"

namespace mivo::fft {

// From interleaved values. kNoRemainder needs a multiple of four columns, kOverlap at least four.
template <uint32_t R, Direction D, Remainder Rest>
[[gnu::noinline]] void first_pass(float* dst, const float* src, int n) {
  first_pass_loop<R, D, Rest>(dst, src, n);
}

// Split blocks need a span that is a multiple of four.
template <uint32_t R, Direction D, Layout L>
[[gnu::noinline]] void twiddle_pass(float* dst, const float* src, const float* table, int n, int span) {
  twiddle_pass_loop<R, D, L>(dst, src, table, n, span);
}

// To interleaved values; the span is n / R.
template <uint32_t R, Direction D, Layout L>
[[gnu::noinline]] void last_pass(float* dst, const float* src, const float* table, int n) {
  last_pass_loop<R, D, L, kUnscaled>(dst, src ? src : dst, table, n, 1);
}

template <uint32_t R, Direction D, Layout L>
[[gnu::noinline]] void scaled_last_pass(float* dst, const float* src, const float* table, int n,
                                        float scale) {
  last_pass_loop<R, D, L, kScaled>(dst, src ? src : dst, table, n, scale);
}

}  // namespace mivo::fft

namespace mivo {

// fft_pass_NAME_fwd and its inverse twin fft_pass_NAME_inv.
#define MIVO_FFT_PASS(name, routine, radix, form)                                               \
  inline constexpr auto& fft_pass_##name##_fwd = fft::routine<radix, fft::kForward, fft::form>; \
  inline constexpr auto& fft_pass_##name##_inv = fft::routine<radix, fft::kInverse, fft::form>

MIVO_FFT_PASS(first4, first_pass, 4, kSingleColumns);
MIVO_FFT_PASS(first4_x4, first_pass, 4, kNoRemainder);
MIVO_FFT_PASS(first5, first_pass, 5, kSingleColumns);
MIVO_FFT_PASS(first6, first_pass, 6, kSingleColumns);
MIVO_FFT_PASS(first8, first_pass, 8, kSingleColumns);
MIVO_FFT_PASS(first8_x4, first_pass, 8, kNoRemainder);
MIVO_FFT_PASS(first8_overlap, first_pass, 8, kOverlap);
MIVO_FFT_PASS(twiddle3_il, twiddle_pass, 3, kInterleaved);
MIVO_FFT_PASS(twiddle4, twiddle_pass, 4, kSplit);
MIVO_FFT_PASS(twiddle5, twiddle_pass, 5, kSplit);
MIVO_FFT_PASS(twiddle8, twiddle_pass, 8, kSplit);
MIVO_FFT_PASS(last3_il, last_pass, 3, kInterleaved);
MIVO_FFT_PASS(last3_il_scaled, scaled_last_pass, 3, kInterleaved);
MIVO_FFT_PASS(last5_il, last_pass, 5, kInterleaved);
MIVO_FFT_PASS(last5_il_scaled, scaled_last_pass, 5, kInterleaved);
MIVO_FFT_PASS(last5, last_pass, 5, kSplit);
MIVO_FFT_PASS(last5_scaled, scaled_last_pass, 5, kSplit);

#undef MIVO_FFT_PASS

}  // namespace mivo
