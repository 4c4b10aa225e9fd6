/*
 * Gets the spectrum of 2n real samples from a complex FFT of n points, and the samples back from
 * the spectrum. Going forward, the kernel runs first and a split then reworks its output in place;
 * going back, a merge reworks the spectrum in place and the kernel runs last. Split and merge
 * share one loop, which walks bins k and n - k towards the middle with sines and cosines from
 * constant tables. Scaling comes in two parts: the scaled kernel divides by n, and `half` supplies
 * the remaining factor of two.
 */
#include "engine/primitives/rfft.h"

#include <algorithm>
#include <array>
#include <bit>

#include "engine/primitives/complex.h"
#include "engine/primitives/constant_math.h"
#include "engine/primitives/fft.h"

namespace mivo {
namespace {

constexpr uint32_t kLargestSize = 4096;
constexpr uint32_t kSmallestTabledSize = 4;

constexpr bool is_served(uint32_t n) { return n >= 2 && n <= kLargestSize && std::has_single_bit(n); }

// The tables lie one after another, by size.
constexpr uint32_t sine_table_offset(uint32_t n) {
  uint32_t offset = 0;
  // Sizes 4, 8 and 16 take eight floats each, so the table for 32 starts at 24. Offsets are
  // multiples of eight floats, which keeps each table on a 16-byte boundary.
  for (uint32_t size = kSmallestTabledSize; size < n; size *= 2) offset += std::max(size / 2, 8u);
  return offset;
}

alignas(16) constexpr auto rfft_sine_tables = [] {
  std::array<float, sine_table_offset(2 * kLargestSize)> tables{};
  for (uint32_t n = kSmallestTabledSize; n <= kLargestSize; n *= 2) {
    float* sines = tables.data() + sine_table_offset(n);
    // For n = 8 this writes three sines, and the other five floats stay zero.
    for (uint32_t k = 1; k < n / 2; ++k) sines[k - 1] = static_cast<float>(constant::sin_pi(1.0 * k / n));
  }
  return tables;
}();

// Bins k and n - k, which a split or a merge computes from each other.
template <typename T>
struct BinPair {
  BasicComplex<T> low;
  BasicComplex<T> high;
};

// Separates the spectra of the even and the odd samples, and joins them with the odd ones delayed.
struct Split {
  static constexpr float kPairGain = 0.5f;

  template <typename T>
  static BinPair<T> apply(BinPair<T> bins, T gain, T cosine, T sine) {
    const auto [a, b] = bins;
    const BasicComplex<T> even = (a + conj(b)) * gain;
    // The first factor is -j (a - conj(b)) written out in components; the last is the delay, e^(-j
    // pi k / n).
    const BasicComplex<T> odd =
        BasicComplex<T>{a.im + b.im, b.re - a.re} * gain * BasicComplex<T>{cosine, -sine};
    return {even + odd, conj(even - odd)};
  }
};

struct Merge {
  static constexpr float kPairGain = 1;

  template <typename T>
  static BinPair<T> apply(BinPair<T> bins, T gain, T cosine, T sine) {
    const auto [a, b] = bins;
    const BasicComplex<T> even = (a + conj(b)) * gain;
    // The factor is j e^(j pi k / n), which undoes the one in a split. With a pair gain of 1
    // instead of one half, the result is 2Z.
    const BasicComplex<T> odd = (a - conj(b)) * gain * BasicComplex<T>{-sine, cosine};
    return {even + odd, conj(even - odd)};
  }
};

Complex4 reversed(Complex4 x) { return {reverse4(x.re), reverse4(x.im)}; }

// Inlined, so that a constant n of 4 or 8 leaves neither a loop nor a table.
template <typename Step>
[[gnu::always_inline]] inline void convert_bins(float* buf, uint32_t n, int half) {
  const float gain = half ? 0.5f : 1.0f, pair_gain = gain * Step::kPairGain;
  const uint32_t middle = n / 2;
  // Bin 0 packs two real numbers, and one sum and difference serves both directions: 3 + 1j splits
  // into 4 and 2, which merge into 6 + 2j, twice the start.
  store_complex(buf, 0, Complex{buf[0] + buf[1], buf[0] - buf[1]} * gain);
  // The middle bin is its own mirror, so a conjugate is enough. 2 * pair_gain comes to `gain` in a
  // split and to twice that in a merge.
  store_complex(buf, middle, conj(load_complex(buf, middle)) * (2 * pair_gain));

  // Read backwards, the sines are the cosines.
  const float* sines = rfft_sine_tables.data() + sine_table_offset(n);
#pragma GCC unroll 3
  for (uint32_t k = 1; k < kLanes; ++k) {
    // n = 2 has no pairs and n = 4 has one, so both end here. For n = 8 the three single steps
    // cover everything and the loop below does not run.
    if (k >= middle) return;
    const BinPair<float> bins = Step::template apply<float>({load_complex(buf, k), load_complex(buf, n - k)},
                                                            pair_gain, sines[middle - 1 - k], sines[k - 1]);
    store_complex(buf, k, bins.low);
    store_complex(buf, n - k, bins.high);
  }
  for (uint32_t k = kLanes; k < middle; k += kLanes) {
    // The mirror block starts at its lowest bin, hence the reversals on load and store. With n =
    // 16 and k = 4 it starts at 9, and lanes 0 to 3 pair bins 4 to 7 with 12 down to 9. The two
    // blocks never meet, as the middle lies between them.
    const uint32_t mirror = n - k - (kLanes - 1);
    const BinPair<f32x4> bins = Step::template apply<f32x4>(
        {load_complex4(buf, k), reversed(load_complex4(buf, mirror))}, splat(pair_gain),
        reverse4(load4(sines + middle - kLanes - k)), load4(sines + k - 1));
    store_complex4(buf, k, bins.low);
    store_complex4(buf, mirror, reversed(bins.high));
  }
}

template <typename Step>
void convert(float* buf, uint32_t n, int half) {
  if (n == 4) {
    convert_bins<Step>(buf, 4, half);
  } else if (n == 8) {
    convert_bins<Step>(buf, 8, half);
  } else if (is_served(n)) {
    convert_bins<Step>(buf, n, half);
  }
}

void forward(fft_kernel_fn kernel, float* in, float* out, uint32_t n, int half) {
  if (!is_served(n)) return;
  kernel(out, in, n);
  rfft_split(out, n, half);
}

void inverse(fft_kernel_fn kernel, float* spectrum, float* out, uint32_t n, int half) {
  if (!is_served(n)) return;
  // This has to come before the kernel, and it overwrites the caller's spectrum.
  rfft_merge(spectrum, n, half);
  kernel(out, spectrum, n);
}

// A kernel needs two buffers and the caller gives one.
void forward_gathered(const float* a, const float* b, float* work, uint32_t n, int half) {
  // This check also guards the copies below: a larger n would overrun `samples`.
  if (!is_served(n)) return;
  float samples[2 * kLargestSize];
  std::copy_n(b, n, samples);
  std::copy_n(a, n, samples + n);
  // The kernel is the scaled one whatever `half` is, so the result is divided by n even in the
  // plain form.
  forward(fft_generic_forward_scaled_kernel_get(n), samples, work, n, half);
}

}  // namespace

void rfft_forward(float* in, float* out, uint32_t n) {
  forward(fft_generic_forward_kernel_get(n), in, out, n, 0);
}

void rfft_forward_scaled(float* in, float* out, uint32_t n) {
  forward(fft_generic_forward_scaled_kernel_get(n), in, out, n, 1);
}

void rfft_inverse(float* spectrum, float* out, uint32_t n) {
  inverse(fft_generic_inverse_kernel_get(n), spectrum, out, n, 0);
}

void rfft_inverse_scaled(float* spectrum, float* out, uint32_t n) {
  inverse(fft_generic_inverse_scaled_kernel_get(n), spectrum, out, n, 1);
}

void rfft_forward_gather(const float* a, const float* b, float* work, uint32_t n) {
  forward_gathered(a, b, work, n, 0);
}

void rfft_forward_gather_scaled(const float* a, const float* b, float* work, uint32_t n) {
  forward_gathered(a, b, work, n, 1);
}

void rfft_split(float* buf, uint32_t n, int half) { convert<Split>(buf, n, half); }
void rfft_merge(float* buf, uint32_t n, int half) { convert<Merge>(buf, n, half); }
void rfft_merge8(float* buf, int half) { rfft_merge(buf, 8, half); }

const float* rfft_sine_table_get(uint32_t n) {
  // A size of 2 is served but has no pairs of bins, hence no table.
  return is_served(n) && n >= kSmallestTabledSize ? rfft_sine_tables.data() + sine_table_offset(n) : nullptr;
}

}  // namespace mivo
