/*
 * Runs the vector operations over short ranges at four float offsets and compares each output
 * value with a scalar formula. The whole buffer is compared, not just the range, so a write before
 * or after it fails too. Energy and peak, which return a number, are set against sums and maxima
 * taken over the same range. A second test makes sure that the maxima pass a NaN on.
 */
#include "engine/primitives/vector_ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/signals.h"

namespace mivo {
namespace {

using test::Signal;

TEST(VectorOps, TouchExactlyTheirRangeAtEveryCountAndAlignment) {
  const Signal x = test::white_noise(-10, 64, 1), y = test::white_noise(-10, 64, 2);
  for (uint32_t start = 0; start < 4; ++start) {
    for (uint32_t n = 0; n < 22; ++n) {
      // Each operation works on a fresh copy of y. `expected` receives the index in the whole
      // buffer, not in the range, so it can read x[k] and y[k] directly. The longest range ends at
      // 3 + 42 = 45, well inside the 64 values.
      const auto check = [&](const char* name, uint32_t floats, auto operation, auto expected) {
        Signal result = y;
        operation(result.data() + start, x.data() + start);
        for (uint32_t k = 0; k < y.size(); ++k) {
          ASSERT_EQ(result[k], k >= start && k < start + floats ? expected(k) : y[k]) << name << " n=" << n;
        }
      };
      // clang-format off
      check("zero", 2 * n, [&](float* out, auto) { cvec_zero(out, n); }, [&](auto) { return 0.0f; });
      check("copy", 2 * n, [&](float* out, auto in) { cvec_copy(out, in, n); }, [&](auto k) { return x[k]; });
      // The comparison is exact, so the operation has to round once, as a fused multiply-add does.
      check("add", 2 * n, [&](float* out, auto in) { cvec_add_scaled(out, in, n, 0.3f); },
            [&](auto k) { return std::fma(x[k], 0.3f, y[k]); });
      check("scale copy", 2 * n, [&](float* out, auto in) { cvec_scale_copy(out, in, n, 0.3f); },
            [&](auto k) { return x[k] * 0.3f; });
      check("fill", n, [&](float* out, auto) { vec_fill(out, n, 7); }, [&](auto) { return 7.0f; });
      // An exponent of -100 acts as -60.
      check("clamped exponent", n, [&](float* out, auto) { vec_scale_pow2(out, -100, n); },
            [&](auto k) { return y[k] * 0x1p-60f; });
      check("pow2 copy", 32, [&](float* out, auto in) { vec_scale_pow2_copy32(out, in, 8, 0.3f); },
            [&](auto k) { return x[k] * (256 * 0.3f); });
      check("floor", 32, [&](float* out, auto in) { vec_max_const32(out, in, -0.1f); },
            [&](auto k) { return std::max(x[k], -0.1f); });
      // clang-format on

      const test::Samples range(x.data() + start, n);
      double energy = 0;
      for (double sample : range) energy += sample * sample;
      // The exponent 3 divides the sum of squares by 2^3.
      EXPECT_NEAR(vec_energy(range.data(), 3, n), energy / 8, 1e-7);
      EXPECT_EQ(vec_peak_abs(range.data(), n), test::peak(range));
    }
  }
}

TEST(VectorOps, MaximaDoNotHideANaN) {
  for (uint32_t position = 0; position < 32; ++position) {
    Signal x(32, 0.5f), y(32);
    x[position] = NAN;
    EXPECT_TRUE(std::isnan(vec_peak_abs_aligned(x.data(), 32)));
    // The length puts the NaN last, so each count up to 32 has to look at its final value.
    EXPECT_TRUE(std::isnan(vec_peak_abs_generic(x.data(), position + 1)));
    // The floor of 1 lies above the other values, and the NaN must still not be replaced by it.
    vec_max_const32(y.data(), x.data(), 1);
    EXPECT_TRUE(std::isnan(y[position]));
  }
}

}  // namespace
}  // namespace mivo
