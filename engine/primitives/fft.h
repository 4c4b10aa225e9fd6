// Fixed-size complex FFT kernels and their lookup by size.
//
// Forward kernels rotate by e^(-j 2 pi m k / N), inverse ones by the conjugate. A module looks its
// kernels up once, when it is laid out. Kernels hold no state and may run on any thread.
#pragma once

#include <cstdint>

namespace mivo {

// `in` holds N interleaved complex values and serves as work space; `out`, a different buffer, gets the
// results in natural order. N is built into the kernel, which ignores `n`.
using fft_kernel_fn = void (*)(float* out, float* in, uint32_t n);

struct fft_kernel_pair_s {
  fft_kernel_fn unscaled;
  fft_kernel_fn scaled;  // by 1/N
};

struct fft_fast_entry_s {
  fft_kernel_pair_s inverse;
  fft_kernel_pair_s forward;
};

// Each lookup gives null for a size that its table does not hold.
const fft_kernel_pair_s* fft_fast_forward_pair_get(uint32_t n);
const fft_kernel_pair_s* fft_fast_inverse_pair_get(uint32_t n);
const fft_kernel_pair_s* fft_generic_forward_pair_get(uint32_t n);
const fft_kernel_pair_s* fft_generic_inverse_pair_get(uint32_t n);
fft_kernel_fn fft_generic_forward_kernel_get(uint32_t n);
fft_kernel_fn fft_generic_forward_scaled_kernel_get(uint32_t n);
fft_kernel_fn fft_generic_inverse_kernel_get(uint32_t n);
fft_kernel_fn fft_generic_inverse_scaled_kernel_get(uint32_t n);

// The preferred kernels where there are some, else the generic ones.
inline const fft_kernel_pair_s* fft_forward_pair_get(uint32_t n) {
  const fft_kernel_pair_s* fast = fft_fast_forward_pair_get(n);
  return fast ? fast : fft_generic_forward_pair_get(n);
}

inline const fft_kernel_pair_s* fft_inverse_pair_get(uint32_t n) {
  const fft_kernel_pair_s* fast = fft_fast_inverse_pair_get(n);
  return fast ? fast : fft_generic_inverse_pair_get(n);
}

}  // namespace mivo
