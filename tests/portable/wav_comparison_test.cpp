#include "tests/agreement/wav_comparison.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using agreement::Alignment;
using agreement::largest_difference;
using agreement::Rendering;

// Two channels of a rising ramp, so that every lag puts other numbers side by side.
Rendering Ramp(size_t frames, size_t delay = 0) {
  Rendering rendering{48000, 2, std::vector<float>(2 * frames)};
  for (size_t frame = delay; frame < frames; ++frame) {
    rendering.samples[2 * frame] = 0.001f * static_cast<float>(frame - delay + 1);
    rendering.samples[2 * frame + 1] = -0.5f * rendering.samples[2 * frame];
  }
  return rendering;
}

TEST(WavComparison, TellsTheLargestDifferenceOfASample) {
  const Rendering one = Ramp(5000);
  Rendering other = one;
  EXPECT_EQ(largest_difference(one, other), 0);
  other.samples[777] += 0.25f;
  EXPECT_NEAR(largest_difference(one, other), 0.25, 1e-6);
  other.samples.pop_back();
  other.samples.pop_back();
  EXPECT_EQ(largest_difference(one, other), INFINITY) << "of another length";
}

TEST(WavComparison, FindsTheLagAndTheDifferenceThere) {
  const Rendering reference = Ramp(6000), file = Ramp(6000, 30);
  const Alignment alignment{file, reference};
  ASSERT_EQ(alignment.Lag(), 30);
  EXPECT_EQ(alignment.LargestDifference(30), 0);
}

// Wherever a sample that is not finite stands, in one file or in both at the same place, no measure may be
// finite: std::max would keep the last number past a NaN, and inf - inf is a NaN.
TEST(WavComparison, CountsASampleThatIsNotFiniteAsInfinitelyFar) {
  const float kPoisons[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY};
  for (const float poison : kPoisons) {
    for (const size_t sample : {size_t{0}, size_t{4321}, size_t{11999}}) {
      for (const bool both : {false, true}) {
        SCOPED_TRACE(testing::Message() << poison << " at sample " << sample << (both ? " of both" : ""));
        const Rendering clean = Ramp(6000);
        Rendering poisoned = clean, other = clean;
        poisoned.samples[sample] = poison;
        if (both) other.samples[sample] = poison;
        EXPECT_EQ(largest_difference(poisoned, other), INFINITY);
        EXPECT_EQ(largest_difference(other, poisoned), INFINITY);

        // The same at the lag of a delayed file, and in the reference, even where the two do not overlap.
        const Rendering late = Ramp(6000, 30);
        Rendering poisoned_late = late;
        poisoned_late.samples[sample] = poison;
        const Alignment in_file{poisoned_late, clean}, in_reference{late, poisoned};
        EXPECT_EQ(in_file.LargestDifference(30), INFINITY);
        // A NaN agrees with nothing, so it may hide the lag too: "none" fails a sweep as well.
        if (const std::optional<long long> lag = in_file.Lag()) {
          EXPECT_EQ(in_file.LargestDifference(*lag), INFINITY);
        }
        EXPECT_EQ(in_reference.LargestDifference(30), INFINITY);
      }
    }
  }
}

TEST(WavComparison, FindsNoLagWhereNoStretchAgrees) {
  const Rendering reference = Ramp(6000);
  Rendering file = reference;
  for (float& sample : file.samples) sample *= 2;
  const Alignment alignment{file, reference};
  EXPECT_FALSE(alignment.Lag());
}

}  // namespace
