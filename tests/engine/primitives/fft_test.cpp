/*
 * Compares the complex FFT kernels with a double-precision DFT, in both directions and in unscaled
 * and 1/n form, and checks which table row each lookup returns. The two size lists drive most of
 * the tests, and their order matters, because a position in a list doubles as a row index.
 * Accuracy checks go through expect_dft, which hands each kernel of a pair to transform and
 * measures the result against one shared reference.
 */
#include "engine/primitives/fft.h"

#include <gtest/gtest.h>

#include "engine/primitives/fft/kernels.h"
#include "tests/engine/primitives/reference_dft.h"

namespace mivo {
namespace {

// In the order of the tables' rows.
const std::vector<uint32_t> kFastSizes = {64,  128, 256, 512, 1024, 2048, 4096, 144,
                                          192, 240, 320, 384, 576,  720,  768,  960};
// Holds the sizes of kFastSizes too, so a size that is missing here must get null from the
// preferring lookups as well. Position 4 is 32, which the lookup test below uses as a literal row.
const std::vector<uint32_t> kGenericSizes = {2,    4,   8,   16,  32,  64,  128, 256, 512, 1024, 2048,
                                             4096, 20,  40,  48,  60,  80,  96,  120, 160, 192,  240,
                                             320,  384, 480, 640, 768, 960, 6,   12,  15,  24,   30,
                                             36,   45,  72,  90,  144, 180, 288, 360, 576, 720};

// The buffers start one float past an aligned address and end where their allocations do.
test::Signal transform(fft_kernel_fn kernel, test::Signal in) {
  const uint32_t n = in.size() / 2;
  // The NaN filling keeps a value that the kernel never writes from passing for a computed zero.
  test::Signal work(2 * n + 1), out(2 * n + 1, NAN);
  std::ranges::copy(in, work.begin() + 1);
  // The kernel gets a writable copy, so whatever it does to its input cannot reach the next
  // kernel's run.
  kernel(&out[1], &work[1], n);
  return {out.begin() + 1, out.end()};
}

void expect_dft(const fft_kernel_pair_s* pair, uint32_t n, int sign) {
  SCOPED_TRACE(testing::Message() << n << " points, sign " << sign);
  // A failed assertion returns from this function only: the null pair is not dereferenced and the
  // caller goes on to the next size.
  ASSERT_NE(pair, nullptr);
  const test::Signal in = test::white_noise(-10, 2 * n, n);
  const test::ComplexSignal exact = test::reference_dft(test::as_complex(in), sign);
  EXPECT_LT(test::relative_error(transform(pair->unscaled, in), exact), test::kFftTolerance);
  // The scaled kernel carries the whole factor, so at 64 points its bins are 1/64 of the exact
  // ones.
  EXPECT_LT(test::relative_error(transform(pair->scaled, in), exact, 1.0 / n), test::kFftTolerance);
}

TEST(Fft, PreferredKernelsMatchTheDft) {
  for (uint32_t n : kFastSizes) {
    expect_dft(fft_fast_forward_pair_get(n), n, -1);
    expect_dft(fft_fast_inverse_pair_get(n), n, +1);
  }
}

TEST(Fft, GenericKernelsMatchTheDft) {
  for (uint32_t n : kGenericSizes) {
    expect_dft(fft_generic_forward_pair_get(n), n, -1);
    expect_dft(fft_generic_inverse_pair_get(n), n, +1);
  }
}

TEST(Fft, ShortPlansLeaveTheirInputAlone) {
  for (uint32_t n : {2, 4, 8, 16, 6, 12, 15, 20, 24, 30, 40, 64}) {
    const test::Signal original = test::white_noise(-10, 2 * n);
    test::Signal in = original, out(2 * n);
    fft_forward_pair_get(n)->scaled(out.data(), in.data(), n);
    EXPECT_EQ(in, original) << n;
  }
}

TEST(Fft, LookupsPreferTheFastTable) {
  for (size_t row = 0; row < kFastSizes.size(); ++row) {
    // Compares addresses, not results: 64 has a row in both tables, and only the fast one is
    // accepted.
    EXPECT_EQ(fft_forward_pair_get(kFastSizes[row]), &fft_fast_table[row].forward);
    EXPECT_EQ(fft_inverse_pair_get(kFastSizes[row]), &fft_fast_table[row].inverse);
  }
  // Sizes without a fast row, such as 32 and 360, fall through to the generic table.
  EXPECT_EQ(fft_forward_pair_get(32), &fft_generic_forward_table[4]);
  EXPECT_EQ(fft_inverse_pair_get(360)->scaled, &fft_mixed_360_inv_scaled);
}

TEST(Fft, KernelGettersReadTheGenericRows) {
  for (size_t row = 0; row < kGenericSizes.size(); ++row) {
    const uint32_t n = kGenericSizes[row];
    EXPECT_EQ(fft_generic_forward_kernel_get(n), fft_generic_forward_table[row].unscaled);
    EXPECT_EQ(fft_generic_forward_scaled_kernel_get(n), fft_generic_forward_table[row].scaled);
    EXPECT_EQ(fft_generic_inverse_kernel_get(n), fft_generic_inverse_table[row].unscaled);
    EXPECT_EQ(fft_generic_inverse_scaled_kernel_get(n), fft_generic_inverse_table[row].scaled);
  }
}

TEST(Fft, LookupsGiveNullForEveryOtherSize) {
  // Runs to twice the largest size and includes zero. The two checks are separate because a size
  // such as 32 has no fast pair but does have a generic one.
  for (uint32_t n = 0; n <= 8192; ++n) {
    if (std::ranges::count(kFastSizes, n) == 0) {
      ASSERT_FALSE(fft_fast_forward_pair_get(n) || fft_fast_inverse_pair_get(n)) << n;
    }
    if (std::ranges::count(kGenericSizes, n) == 0) {
      ASSERT_FALSE(fft_forward_pair_get(n) || fft_inverse_pair_get(n) || fft_generic_forward_kernel_get(n) ||
                   fft_generic_forward_scaled_kernel_get(n) || fft_generic_inverse_kernel_get(n) ||
                   fft_generic_inverse_scaled_kernel_get(n))
          << n;
    }
  }
}

}  // namespace
}  // namespace mivo
