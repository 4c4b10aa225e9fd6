#pragma once

#include <cstdint>

#include "engine/primitives/fft.h"

namespace mivo {

// A forward FFT of one size, looked up once. For a size that has no kernel it does nothing.
class ForwardTransform {
 public:
  ForwardTransform() = default;

  static ForwardTransform unscaled(uint32_t size) { return {size, &fft_kernel_pair_s::unscaled}; }
  static ForwardTransform scaled(uint32_t size) { return {size, &fft_kernel_pair_s::scaled}; }

  // Uses up `in`.
  void operator()(float* out, float* in) const {
    if (kernel_) kernel_(out, in, size_);
  }

 private:
  ForwardTransform(uint32_t size, fft_kernel_fn fft_kernel_pair_s::*scaling) : size_(size) {
    if (const fft_kernel_pair_s* pair = fft_forward_pair_get(size)) kernel_ = pair->*scaling;
  }

  fft_kernel_fn kernel_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace mivo
