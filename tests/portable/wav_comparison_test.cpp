#include "tests/agreement/wav_comparison.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using agreement::Alignment;
using agreement::delay_answer;
using agreement::difference_answer;
using agreement::finite_answer;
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

// wav_difference's answers, which the sweep judges: each way in which two renderings cannot be measured
// sample by sample is its own answer, and a sample that is not finite comes before every other, since it
// fails any case.
TEST(WavComparison, AnswersEachWayOfDifferingInItsOwnWords) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    void (*change)(Rendering& one, Rendering& other);
    const char* answer;
  };
  const Case kCases[] = {
      {"the same", [](Rendering&, Rendering&) {}, "0"},
      // Numbers whose difference a float holds exactly.
      {"a sample a quarter apart",
       [](Rendering& one, Rendering& other) {
         one.samples[777] = 0.25f;
         other.samples[777] = 0.5f;
       },
       "0.25"},
      {"a NaN", [](Rendering& one, Rendering&) { one.samples[4321] = kNaN; }, "not finite"},
      {"+inf", [](Rendering& one, Rendering&) { one.samples[0] = INFINITY; }, "not finite"},
      {"-inf", [](Rendering& one, Rendering&) { one.samples[9999] = -INFINITY; }, "not finite"},
      {"a NaN in the other", [](Rendering&, Rendering& other) { other.samples[12] = kNaN; }, "not finite"},
      {"a NaN at the same place in both",
       [](Rendering& one, Rendering& other) { one.samples[12] = other.samples[12] = kNaN; }, "not finite"},
      {"a frame fewer", [](Rendering&, Rendering& other) { other.samples.resize(other.samples.size() - 2); },
       "length 5000 4999"},
      {"ten frames more", [](Rendering& one, Rendering&) { one.samples.resize(one.samples.size() + 20); },
       "length 5010 5000"},
      {"another rate", [](Rendering&, Rendering& other) { other.rate = 44100; }, "rate 48000 44100"},
      // As many samples, so that only the count of channels tells them apart.
      {"other channels", [](Rendering&, Rendering& other) { other.channels = 1; }, "channels 2 1"},
      {"a NaN and another length",
       [](Rendering& one, Rendering& other) {
         one.samples[3] = kNaN;
         other.samples.resize(other.samples.size() - 2);
       },
       "not finite"},
      {"a NaN and another rate",
       [](Rendering&, Rendering& other) {
         other.samples[3] = -INFINITY;
         other.rate = 96000;
       },
       "not finite"},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.what);
    Rendering one = Ramp(5000), other = one;
    test.change(one, other);
    EXPECT_EQ(difference_answer(one, other), test.answer);
  }
}

TEST(WavComparison, AnswersWhetherEverySampleIsFinite) {
  const float kPoisons[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY};
  Rendering rendering = Ramp(5000);
  EXPECT_EQ(finite_answer(rendering), "finite");
  EXPECT_EQ(finite_answer(Rendering{48000, 2, {}}), "finite") << "of no samples";
  for (const float poison : kPoisons) {
    for (const size_t sample : {size_t{0}, size_t{4321}, size_t{9999}}) {
      SCOPED_TRACE(testing::Message() << poison << " at sample " << sample);
      Rendering poisoned = rendering;
      poisoned.samples[sample] = poison;
      EXPECT_EQ(finite_answer(poisoned), "not finite");
    }
  }
}

TEST(WavComparison, AnswersTheDelayOrWhyThereIsNone) {
  const Rendering reference = Ramp(6000), late = Ramp(6000, 30);
  EXPECT_EQ(delay_answer(late, reference), "30 0");
  // Past the stretch by which the lag is found.
  Rendering louder = late;
  louder.samples[11000] += 0.5f;
  const std::string lag_and_peak = delay_answer(louder, reference);
  ASSERT_EQ(lag_and_peak.substr(0, 3), "30 ");
  EXPECT_NEAR(std::stod(lag_and_peak.substr(3)), 0.5, 1e-6);
  Rendering doubled = reference;
  for (float& sample : doubled.samples) sample *= 2;
  EXPECT_EQ(delay_answer(doubled, reference), "none");
  for (const float poison : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY}) {
    SCOPED_TRACE(poison);
    Rendering poisoned = late;
    poisoned.samples[11999] = poison;
    EXPECT_EQ(delay_answer(poisoned, reference), "not finite");
    EXPECT_EQ(delay_answer(reference, poisoned), "not finite");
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
