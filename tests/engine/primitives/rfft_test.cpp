/*
 * Checks the real-input FFT against a double-precision DFT, forward and inverse, and then its
 * split, merge and sine-table helpers. Sizes count complex points, so a transform of n takes 2n
 * real samples. The spectra are packed into n bins by packed_spectrum, and the same packed form
 * serves as the expected forward result and as the input of the inverse. The forms differ in gain,
 * which each comparison passes on explicitly.
 */
#include "engine/primitives/rfft.h"

#include <gtest/gtest.h>

#include "tests/engine/primitives/reference_dft.h"

namespace mivo {
namespace {

using test::kFftTolerance;
using test::relative_error;
using test::Signal;

// A real signal's bins 0 and n have no imaginary part, so the real part of bin n can travel as the
// imaginary part of bin 0. Eight samples thus give four bins, with bin 4 stored inside bin 0.
test::ComplexSignal packed_spectrum(const Signal& samples) {
  test::ComplexSignal bins = test::reference_dft({samples.begin(), samples.end()}, -1);
  const size_t n = samples.size() / 2;
  bins[0].imag(bins[n].real());
  bins.resize(n);
  return bins;
}

// Takes the input by value, because the transforms receive it through a writable pointer.
Signal run(void (*transform)(float*, float*, uint32_t), Signal in) {
  Signal out(in.size(), NAN);
  transform(in.data(), out.data(), in.size() / 2);
  return out;
}

TEST(RealFft, EveryFormMatchesTheDft) {
  for (uint32_t n = 2; n <= 4096; n *= 2) {
    SCOPED_TRACE(n);
    const Signal samples = test::white_noise(-10, 2 * n, n);
    const test::ComplexSignal exact = packed_spectrum(samples);
    EXPECT_LT(relative_error(run(rfft_forward, samples), exact), kFftTolerance);
    EXPECT_LT(relative_error(run(rfft_forward_scaled, samples), exact, 0.5 / n), kFftTolerance);

    const Signal older(samples.begin(), samples.begin() + n), newer(samples.begin() + n, samples.end());
    Signal packed(2 * n);
    // The older half comes first in time though second in the call. Even the plain gather form has
    // a gain of 1/n: for n = 4 the two forms give 1/4 and 1/8.
    rfft_forward_gather(newer.data(), older.data(), packed.data(), n);
    EXPECT_LT(relative_error(packed, exact, 1.0 / n), kFftTolerance);
    rfft_forward_gather_scaled(newer.data(), older.data(), packed.data(), n);
    EXPECT_LT(relative_error(packed, exact, 0.5 / n), kFftTolerance);

    std::copy_n(reinterpret_cast<const double*>(exact.data()), 2 * n, packed.begin());
    // Going back unscaled multiplies the samples by 2n; the scaled form returns them as they were.
    EXPECT_LT(relative_error(run(rfft_inverse, packed), test::as_complex(samples), 2 * n), kFftTolerance);
    EXPECT_LT(relative_error(run(rfft_inverse_scaled, packed), test::as_complex(samples)), kFftTolerance);
  }
}

TEST(RealFft, MergeUndoesSplit) {
  const Signal original = test::white_noise(-10, 16);
  Signal bins = original;
  rfft_split(bins.data(), 8, 0);
  rfft_merge8(bins.data(), 1);
  EXPECT_LT(relative_error(bins, test::as_complex(original)), kFftTolerance);
}

// The complex kernels serve 6 and 12 points, but there are no sines for them.
TEST(RealFft, OtherSizesTouchNothing) {
  const Signal original = test::white_noise(-10, 2 * 8192);
  for (uint32_t n : {0, 1, 3, 6, 12, 8192}) {
    // Both buffers start with the same noise, so a write to either one shows.
    Signal in = original, out = original;
    rfft_forward(in.data(), out.data(), n);
    rfft_inverse(in.data(), out.data(), n);
    rfft_forward_gather(in.data(), in.data(), out.data(), n);
    rfft_split(out.data(), n, 0);
    EXPECT_TRUE(in == original && out == original) << n;
    EXPECT_EQ(rfft_sine_table_get(n), nullptr) << n;
  }
}

TEST(RealFft, SineTablesArePaddedWithZeros) {
  // Two points are a valid transform size, yet have no table.
  EXPECT_EQ(rfft_sine_table_get(2), nullptr);
  for (uint32_t n = 4; n <= 4096; n *= 2) {
    const float* sines = rfft_sine_table_get(n);
    // The value for k sits at index k - 1. For n = 4 that is one sine, sin(pi/4), and then zeros
    // up to the eighth entry.
    for (uint32_t k = 1; k <= std::max(n / 2, 8u); ++k) {
      ASSERT_EQ(sines[k - 1], k < n / 2 ? static_cast<float>(std::sin(std::numbers::pi * k / n)) : 0) << n;
    }
  }
}

}  // namespace
}  // namespace mivo
