// Every kernel by name, and the tables that the lookups search.
//
// A row X(family, N, radices...) stands for the four kernels fft_<family>_<N>_fwd, _fwd_scaled, _inv and
// _inv_scaled; the radices are those of their passes, in order. The rows stand as they do in the tables.
#pragma once

#include "engine/primitives/fft.h"

// clang-format off
#define MIVO_FFT_FAST_KERNELS(X)                                                                      \
  X(fast, 64, 8, 8) X(fast, 128, 8, 4, 4) X(fast, 256, 8, 8, 4) X(fast, 512, 8, 8, 8)                 \
  X(fast, 1024, 8, 8, 4, 4) X(fast, 2048, 8, 8, 8, 4) X(fast, 4096, 8, 8, 8, 8) X(fast, 144, 8, 6, 3) \
  X(fast, 192, 8, 3, 8) X(fast, 240, 8, 6, 5) X(fast, 320, 8, 5, 8) X(fast, 384, 8, 6, 8)             \
  X(fast, 576, 8, 3, 3, 8) X(fast, 720, 8, 3, 6, 5) X(fast, 768, 8, 8, 3, 4) X(fast, 960, 8, 8, 3, 5)

#define MIVO_FFT_MIXED_KERNELS(X)                                                  \
  X(mixed, 20, 4, 5) X(mixed, 40, 8, 5) X(mixed, 48, 4, 3, 4)                      \
  X(mixed, 60, 4, 5, 3) X(mixed, 80, 4, 4, 5) X(mixed, 96, 8, 3, 4)                \
  X(mixed, 120, 8, 3, 5) X(mixed, 160, 8, 4, 5) X(mixed, 192, 4, 4, 4, 3)          \
  X(mixed, 240, 4, 3, 4, 5) X(mixed, 320, 4, 4, 4, 5) X(mixed, 384, 8, 3, 4, 4)    \
  X(mixed, 480, 8, 3, 4, 5) X(mixed, 640, 8, 4, 4, 5) X(mixed, 768, 4, 4, 4, 4, 3) \
  X(mixed, 960, 4, 3, 4, 4, 5) X(mixed, 6, 6) X(mixed, 12, 4, 3)                   \
  X(mixed, 15, 5, 3) X(mixed, 24, 8, 3) X(mixed, 30, 6, 5)                         \
  X(mixed, 36, 4, 3, 3) X(mixed, 45, 5, 3, 3) X(mixed, 72, 8, 3, 3)                \
  X(mixed, 90, 6, 3, 5) X(mixed, 144, 4, 3, 3, 4) X(mixed, 180, 4, 3, 3, 5)        \
  X(mixed, 288, 8, 3, 3, 4) X(mixed, 360, 8, 3, 3, 5) X(mixed, 576, 4, 3, 3, 4, 4) \
  X(mixed, 720, 4, 3, 3, 4, 5)

// These give their first radix only: radix 4 does the rest.
#define MIVO_FFT_POW2_KERNELS(X)                                     \
  X(pow2, 2, 2) X(pow2, 4, 4) X(pow2, 8, 8) X(pow2, 16, 4)           \
  X(pow2, 32, 8) X(pow2, 64, 4) X(pow2, 128, 8) X(pow2, 256, 4)      \
  X(pow2, 512, 8) X(pow2, 1024, 4) X(pow2, 2048, 8) X(pow2, 4096, 4)
// clang-format on

#define MIVO_FFT_GENERIC_KERNELS(X) MIVO_FFT_POW2_KERNELS(X) MIVO_FFT_MIXED_KERNELS(X)

// Defines a row's kernels through the template fft::<family>_kernel.
#define MIVO_FFT_DEFINE_VARIANT(family, n, variant, direction, scaling, ...)     \
  void fft_##family##_##n##_##variant(float* out, float* in, uint32_t) {         \
    fft::family##_kernel<n, fft::direction, fft::scaling, __VA_ARGS__>(out, in); \
  }
#define MIVO_FFT_DEFINE(family, n, ...)                                          \
  MIVO_FFT_DEFINE_VARIANT(family, n, fwd, kForward, kUnscaled, __VA_ARGS__)      \
  MIVO_FFT_DEFINE_VARIANT(family, n, fwd_scaled, kForward, kScaled, __VA_ARGS__) \
  MIVO_FFT_DEFINE_VARIANT(family, n, inv, kInverse, kUnscaled, __VA_ARGS__)      \
  MIVO_FFT_DEFINE_VARIANT(family, n, inv_scaled, kInverse, kScaled, __VA_ARGS__)

namespace mivo {

#define MIVO_FFT_DECLARE(family, n, ...)                                 \
  void fft_##family##_##n##_fwd(float* out, float* in, uint32_t);        \
  void fft_##family##_##n##_fwd_scaled(float* out, float* in, uint32_t); \
  void fft_##family##_##n##_inv(float* out, float* in, uint32_t);        \
  void fft_##family##_##n##_inv_scaled(float* out, float* in, uint32_t);
MIVO_FFT_FAST_KERNELS(MIVO_FFT_DECLARE)
MIVO_FFT_GENERIC_KERNELS(MIVO_FFT_DECLARE)
#undef MIVO_FFT_DECLARE

extern const fft_fast_entry_s fft_fast_table[16];
extern const fft_kernel_pair_s fft_generic_forward_table[43];
extern const fft_kernel_pair_s fft_generic_inverse_table[43];

}  // namespace mivo
