// The passes on their own, for what no kernel's plan shows.
#include <gtest/gtest.h>

#include "engine/primitives/fft/passes.h"
#include "tests/engine/primitives/reference_dft.h"

namespace mivo {
namespace {

using test::Signal;

// Both forms must agree bit for bit, here over 32 to 96 points. The outputs start as NaN, which
// equals nothing, so a value that either pass leaves unwritten fails the comparison.
TEST(FftPasses, FirstPassesAgreeOnEveryCountOfColumns) {
  for (int columns = 4; columns <= 12; ++columns) {
    const int n = 8 * columns;
    const Signal in = test::white_noise(-10, 2 * n);
    Signal singly(2 * n, NAN), overlapped(2 * n, NAN);
    fft_pass_first8_fwd(singly.data(), in.data(), n);
    fft_pass_first8_overlap_fwd(overlapped.data(), in.data(), n);
    EXPECT_EQ(overlapped, singly) << columns;
  }
}

TEST(FftPasses, LastPassScalesByAnyFactorInPlaceOrNot) {
  constexpr int kSpan = 7, kSize = 5 * kSpan;
  const float* table = fft::kTwiddles<5, kSpan, fft::kInterleaved>.data();
  const Signal in = test::white_noise(-10, 2 * kSize);
  Signal parts(2 * kSize), apart(2 * kSize);
  // Five DFTs of seven points, over every fifth value, are what the last pass joins.
  const test::ComplexSignal values = test::as_complex(in);
  for (int t = 0; t < 5; ++t) {
    test::ComplexSignal decimated;
    // For t = 1 these are the values 1, 6, 11 and so on up to 31.
    for (int m = t; m < kSize; m += 5) decimated.push_back(values[m]);
    const test::ComplexSignal bins = test::reference_dft(decimated, +1);
    // Narrows the bins to floats: DFT t fills the 14 floats from index 14 * t, which is the layout
    // the pass reads.
    std::copy_n(reinterpret_cast<const double*>(bins.data()), 2 * kSpan, &parts[2 * kSpan * t]);
  }
  fft_pass_last5_il_scaled_inv(apart.data(), parts.data(), table, kSize, 3);
  EXPECT_LT(test::relative_error(apart, test::reference_dft(values, +1), 3), test::kFftTolerance);
  // With a null input the pass reads its output buffer, so `parts` is joined in place. This must
  // come last, since it overwrites the input of the call above.
  fft_pass_last5_il_scaled_inv(parts.data(), nullptr, table, kSize, 3);
  EXPECT_EQ(parts, apart);
}

}  // namespace
}  // namespace mivo
