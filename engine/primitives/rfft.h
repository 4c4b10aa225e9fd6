// The FFT of 2n real samples through a complex one of n points.
//
// n is a power of two from 2 to 4096; with any other n these functions do nothing. A packed spectrum is 2n
// floats: the real bins 0 and n, then bins 1 to n - 1 as (re, im). Input and output are different buffers.
#pragma once

#include <cstdint>

namespace mivo {

// `in` serves as work space. The scaled form divides by 2n.
void rfft_forward(float* in, float* out, uint32_t n);
void rfft_forward_scaled(float* in, float* out, uint32_t n);

// `spectrum` serves as work space. The scaled form undoes rfft_forward; the other gives 2n times as much.
void rfft_inverse(float* spectrum, float* out, uint32_t n);
void rfft_inverse_scaled(float* spectrum, float* out, uint32_t n);

// The packed spectrum of n samples of `b` followed by n of `a`, divided by n (scaled: by 2n). These take
// 32 KiB of stack.
void rfft_forward_gather(const float* a, const float* b, float* work, uint32_t n);
void rfft_forward_gather_scaled(const float* a, const float* b, float* work, uint32_t n);

// In place. With Z the complex FFT of the samples taken in pairs, a split turns Z into the packed spectrum
// and a merge turns that into 2Z. A `half` other than 0 halves the result.
void rfft_split(float* buf, uint32_t n, int half);
void rfft_merge(float* buf, uint32_t n, int half);
void rfft_merge8(float* buf, int half);

// sin(pi k / n) for k = 1 to n / 2 - 1, then zeros up to max(n / 2, 8) floats. Null unless n is a power of
// two from 4 to 4096.
const float* rfft_sine_table_get(uint32_t n);

}  // namespace mivo
