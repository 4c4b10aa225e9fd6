/*
 * Checks the level arithmetic against double-precision maths and values worked by hand. One unit
 * of level is 130 dB, so a level times 130 reads as decibels. The exponentials, logarithms, soft
 * maximum, smoother, knees and crossfade gains are called directly, with no engine around them.
 */
#include "engine/core/base/level_math.h"

#include <gtest/gtest.h>

#include "engine/core/chain/speaker_stages.h"

namespace mivo {
namespace {

TEST(LevelMath, ApproximationsStayWithinTheirBounds) {
  // Steps of 0.0107 cover exponents from -21.4 to 21.4. The exact power is the reference for the
  // exponentials and the input of the logarithms.
  for (int step = -2000; step <= 2000; ++step) {
    const float x = static_cast<float>(step) * 0.0107f;
    const double power = std::exp2(double{x});
    EXPECT_NEAR(exp2_approx(x) / power, 1, 7e-4);
    EXPECT_NEAR(exp2_scaled_precise(x / 2, 2) / power, 1, 9e-5);

    const float in[5] = {x, x, x, x, x};
    float out[5];
    exp2_scaled_vector(out, in, 5, 1);
    for (float value : out) EXPECT_NEAR(value / power, 1, 7e-4);

    EXPECT_NEAR(log2_approx(static_cast<float>(power)), x, 0.01);
    EXPECT_NEAR(log2_cubic(static_cast<float>(power)), x, 0.0009);
    EXPECT_NEAR(log2_table(static_cast<float>(power)), x, 7e-6);
  }
  EXPECT_EQ(gain_from_level(0), 1);
  // Zero power has no logarithm, so the result is held at the level of -180 dB.
  EXPECT_EQ(level_from_power(0), level_from_db(-180));
}

TEST(LevelMath, SoftMaxAddsPowers) {
  for (double below = 0; below < 30; below += 0.5) {
    const double sum_db = 10 * std::log10(1 + std::pow(10, -below / 10));
    EXPECT_NEAR(130 * level_soft_max(level_from_db(-20 - below), level_from_db(-20)), sum_db - 20, 0.05);
  }
  // Two equal levels add 3.01 dB, or 0.023, which would give 1.013; the result stops at 1.
  EXPECT_EQ(level_soft_max(0.99f, 0.99f), 1);
}

TEST(LevelMath, SmootherBoundsItsLagAndItsFall) {
  constexpr level_smoother_s kSmoother = {
      .rise_lag = -0.1f, .fall_step = -0.01f, .attack = 0.5f, .release = 0.25f};
  EXPECT_FLOAT_EQ(level_smoother(kSmoother, 0, 0.1f), 0.05f);
  // Half of 0.8 would leave a lag of 0.4, but rise_lag allows 0.1, hence 0.7.
  EXPECT_FLOAT_EQ(level_smoother(kSmoother, 0, 0.8f), 0.7f);
  EXPECT_FLOAT_EQ(level_smoother(kSmoother, 0, -0.02f), -0.005f);
  // A quarter of -0.8 is -0.2, cut to the fall_step of -0.01.
  EXPECT_FLOAT_EQ(level_smoother(kSmoother, 0, -0.8f), -0.01f);
}

TEST(LevelMath, KneesFallAlongABoundedLineAndRiseThroughABend) {
  constexpr level_knee_s kKnee = {
      .fall_floor = -0.01f, .fall_slope = 0.25f, .bend = 0.5f, .bend_end = 0.1f, .rise_offset = -0.02f};
  constexpr float kFrom = -0.5f;
  const struct {
    float step, quadratic, cubic;
  } kCases[] = {
      {-0.4f, -0.02f, -0.02f}, {-0.04f, -0.01f, -0.01f}, {0.1f, 0.04f, 0.004f}, {0.3f, 0.26f, 0.26f}};
  for (const auto& [step, quadratic, cubic] : kCases) {
    // Of these cases only the step of 0.1 tells the two curves apart, 0.04 against 0.004; at 0.3
    // both rise by 0.26.
    EXPECT_NEAR(level_knee_quadratic(kKnee, kFrom, kFrom + step) - kFrom, quadratic, 1e-6) << step;
    EXPECT_NEAR(level_knee_cubic(kKnee, kFrom, kFrom + step) - kFrom, cubic, 1e-6) << step;
  }
}

// Both gains use the exponent at full precision, 21.5925331; the virtualized signal's level is -0.0192307662,
// and the dry copy's the block's less 14 dB of headroom, 0.107692309.
TEST(SteeredCrossfade, TakesTheVirtualizedSignal2Point5DbDown) {
  constexpr float kExponent = 21.5925331f;
  for (const float share : {1.0f, 0.625f, 0.0f}) {
    for (const float dry_level : {0.0f, -0.05f}) {
      const crossfade_gains_s gains = steered_crossfade_gains(share, dry_level);
      EXPECT_EQ(gains.virtualized, exp2_scaled(-0.0192307662f, kExponent) * share);
      EXPECT_EQ(gains.dry, exp2_scaled(dry_level - 0.107692309f, kExponent) * (1 - share));
    }
  }
  EXPECT_NEAR(20 * std::log10(steered_crossfade_gains(1, 0).virtualized), -2.5, 0.01);
}

}  // namespace
}  // namespace mivo
