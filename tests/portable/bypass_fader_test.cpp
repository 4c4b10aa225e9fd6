#include "apo/portable/bypass_fader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kDelay = 768;
constexpr uint32_t kFade = 1024;
constexpr float kWetGain = 3;

// Mono: the input, kDelay frames later and kWetGain times as large.
struct Amplifier final : IAudioProcessor {
  void Process(uint32_t, APO_CONNECTION_PROPERTY** inputs, uint32_t, APO_CONNECTION_PROPERTY** outputs,
               const float*) override {
    for (uint32_t i = 0; i < inputs[0]->u32ValidFrameCount; ++i, ++frames) {
      line.push_back(inputs[0]->u32BufferFlags == BUFFER_VALID ? SamplesOf(*inputs[0])[i] * kWetGain : 0);
      SamplesOf(*outputs[0])[i] = line.front();
      line.pop_front();
    }
  }
  uint32_t DelayFrames() const override { return static_cast<uint32_t>(line.size()); }
  void ResumeAfresh() override {
    std::ranges::fill(line, 0.0f);
    ++restarts;
  }
  bool Settled() const override { return settled; }
  // As under a switch of its own, whose output is silent when its delay moves.
  void Delay(uint32_t length) { line.assign(length, 0.0f); }

  std::deque<float> line = std::deque<float>(kDelay);
  bool settled = true;
  size_t frames = 0;
  int restarts = 0;
};

class BypassFaderTest : public testing::Test {
 protected:
  void Start(bool bypass, bool crossfade = true) {
    ASSERT_TRUE(fader->Initialize({&amplifier, kDelay, crossfade, kFade, 1, 1, true}));
    Run(bypass, 2 * kDelay);
  }

  // Never zero, and unlike itself at any delay that matters here.
  float Input(size_t frame) const { return varying ? 1 + static_cast<float>(frame % 5003) / 5003 : 1; }

  // For each frame, the output over the input of kDelay frames before: 1 when dry, kWetGain when wet.
  std::vector<float> Run(bool bypass, uint32_t frames, uint32_t period = 256,
                         const float* gainsDb = nullptr) {
    fader->SetTarget(bypass);
    // What the fader leaves unwritten stays NaN, and fails any comparison.
    std::vector<float> in(frames), out(frames, NAN);
    for (uint32_t i = 0; i < frames; ++i) in[i] = flags == BUFFER_VALID ? Input(time + i) : NAN;
    for (uint32_t i = 0; i < frames; i += period) {
      APO_CONNECTION_PROPERTY input = {reinterpret_cast<uintptr_t>(&in[i]), period, flags, 7};
      APO_CONNECTION_PROPERTY output = {reinterpret_cast<uintptr_t>(&out[i])};
      APO_CONNECTION_PROPERTY *inputs = &input, *outputs = &output;
      fader->Process(1, &inputs, 1, &outputs, gainsDb);
      EXPECT_TRUE(output.u32ValidFrameCount == period &&
                  output.u32BufferFlags == expectedFlags.value_or(flags) && output.u32Signature == 7);
    }
    for (float& sample : out) sample /= Input(time++ - kDelay);
    return out;
  }

  // `from` until `start`, then a straight line at a whole fade's slope, then `to`.
  static void ExpectFade(const std::vector<float>& gains, uint32_t start, float from, float to) {
    for (uint32_t i = 0; i < gains.size(); ++i) {
      const float moved = std::min(i < start ? 0 : (kWetGain - 1) * (i - start) / kFade, std::abs(to - from));
      ASSERT_NEAR(gains[i], from + std::copysign(moved, to - from), 1e-5) << "frame " << i;
    }
  }

  Amplifier amplifier;
  std::unique_ptr<BypassFader> fader = std::make_unique<BypassFader>();
  APO_BUFFER_FLAGS flags = BUFFER_VALID;
  std::optional<APO_BUFFER_FLAGS> expectedFlags;  // of the output, if not those of the input
  bool varying = true;
  size_t time = kDelay;
};

TEST_F(BypassFaderTest, FadesLinearlyBetweenAlignedSignalsAndRestsWhileBypassed) {
  Start(false);
  ExpectFade(Run(true, 2048), kDelay, kWetGain, 1);
  const size_t processed = amplifier.frames;
  ExpectFade(Run(true, 1024), 0, 1, 1);
  EXPECT_EQ(amplifier.frames, processed);
  // A long call is cut into chunks of one fade length, and the priming ends with a chunk.
  ExpectFade(Run(false, 4000, 2000), kFade, 1, kWetGain);
}

TEST_F(BypassFaderTest, TurnsRoundAtThePresentMix) {
  Start(false);
  Run(true, kDelay + 768);
  Run(false, 256);
  ExpectFade(Run(true, 1024), 0, 2, 1);
}

TEST_F(BypassFaderTest, DoesNotJumpWhenItsFirstFadeIsCalledOffBeforeItBegins) {
  for (bool bypass : {false, true}) {
    fader = std::make_unique<BypassFader>();
    Start(bypass);
    Run(!bypass, kDelay);
    const float steady = bypass ? 1 : kWetGain;
    ExpectFade(Run(bypass, 2048), 0, steady, steady);
  }
}

// The largest step from one frame to the next, and the frames of exact silence.
struct Course {
  float largestStep = 0;
  size_t silentFrames = 0;
};
Course CourseOf(const std::vector<float>& gains) {
  Course course;
  for (size_t i = 1; i < gains.size(); ++i) {
    course.largestStep = std::max(course.largestStep, std::abs(gains[i] - gains[i - 1]));
    course.silentFrames += gains[i] == 0;
  }
  return course;
}

// A smooth fade moves at most 1.5 times as fast as a linear one.
constexpr float kSmoothStep = 1.5f * kWetGain / kFade + 1e-5f;

TEST_F(BypassFaderTest, AReturnOutOfStepFadesTheDrySideOutAsThePathIsPrimedAndThenTheWetSideIn) {
  varying = false;
  Start(true);
  amplifier.Delay(3 * kDelay);
  EXPECT_EQ(fader->OutputDelayFrames(0), kDelay);
  const std::vector<float> gains = Run(false, 3 * kDelay + 2 * kFade);
  for (uint32_t i = 0; i < 3 * kDelay - kFade - 256; ++i) ASSERT_EQ(gains[i], 1) << "frame " << i;
  const Course course = CourseOf(gains);
  EXPECT_LT(course.largestStep, kSmoothStep);
  EXPECT_LT(course.silentFrames, 256u);
  EXPECT_EQ(gains.back(), kWetGain);
  EXPECT_EQ(fader->OutputDelayFrames(0), 3 * kDelay);
}

TEST_F(BypassFaderTest, AMoveOfTheDelayInMidFadeLetsTheDrySideGoOnAtItsLevel) {
  varying = false;
  Start(true);
  Run(false, kDelay + kFade / 2);
  amplifier.Delay(2 * kDelay);
  const std::vector<float> gains = Run(false, 4 * kDelay + 2 * kFade);
  EXPECT_NEAR(gains.front(), 0.5, 1e-5);
  EXPECT_LT(CourseOf(gains).largestStep, kSmoothStep);
  EXPECT_EQ(gains.back(), kWetGain);
  EXPECT_EQ(fader->OutputDelayFrames(0), 2 * kDelay);
}

// A lock that begins where the last one left the output silent, on the way back from a bypass out of step.
TEST_F(BypassFaderTest, ALockInSilenceTellsTheDelayOfTheSideThatTheTargetLeadsTo) {
  Start(true);
  amplifier.Delay(3 * kDelay);
  // Held in the silence: the processor starts a switch of its own as the dry side fades out.
  for (int chunk = 0; fader->State() != BypassFaderState::kSilence; ++chunk) {
    ASSERT_LT(chunk, 40) << "no silence";
    if (fader->State() == BypassFaderState::kDryFadingOut) amplifier.settled = false;
    Run(false, 256);
  }
  fader->Reset();
  amplifier.settled = true;
  ASSERT_TRUE(fader->Initialize({&amplifier, 3 * kDelay, true, kFade, 1, 1, true}));
  fader->SetTarget(true);
  // The path's delay changes after the lock, before the first period.
  amplifier.Delay(kDelay);
  const uint32_t told = fader->OutputDelayFrames(amplifier.DelayFrames());

  std::vector<float> in(4 * kFade + 4 * kDelay), out(in.size(), NAN);
  const size_t clickAt = 4 * kFade;
  in[clickAt] = 1;
  APO_CONNECTION_PROPERTY input = {reinterpret_cast<uintptr_t>(in.data()), static_cast<uint32_t>(in.size()),
                                   BUFFER_VALID};
  APO_CONNECTION_PROPERTY output = {reinterpret_cast<uintptr_t>(out.data())};
  APO_CONNECTION_PROPERTY *inputs = &input, *outputs = &output;
  fader->Process(1, &inputs, 1, &outputs, nullptr);
  const auto loudest = std::ranges::max_element(out, {}, [](float s) { return std::abs(s); });
  EXPECT_EQ(*loudest, 1) << "the click went through the processor";
  EXPECT_EQ(told, loudest - out.begin() - clickAt);
}

// The priming counted at 192 kHz belongs to a processor that the next lock replaces.
TEST_F(BypassFaderTest, ALockInMidPrimingPrimesTheNewPathForItsWholeDelay) {
  amplifier.Delay(4 * kDelay);
  ASSERT_TRUE(fader->Initialize({&amplifier, 4 * kDelay, true, 4 * kFade, 1, 1, true}));
  Run(true, 8 * kDelay);
  Run(false, 512);
  ASSERT_EQ(fader->State(), BypassFaderState::kPriming);
  fader->Reset();
  amplifier.Delay(kDelay);
  ASSERT_TRUE(fader->Initialize({&amplifier, kDelay, true, kFade, 1, 1, true}));

  const std::vector<float> gains = Run(false, kDelay + 2 * kFade);
  // Both sides are silent for the delay; then the dry side plays until the new path has primed.
  for (uint32_t i = 0; i < kDelay; ++i) ASSERT_EQ(gains[i], 0) << "frame " << i;
  ExpectFade({gains.begin() + kDelay, gains.end()}, 0, 1, kWetGain);
}

// While the processor is under a switch of its own, neither way fades.
TEST_F(BypassFaderTest, WaitsForTheProcessorToSettle) {
  varying = false;
  Start(false);
  amplifier.settled = false;
  ExpectFade(Run(true, 4096), 0, kWetGain, kWetGain);
  amplifier.settled = true;
  ExpectFade(Run(true, 2048), 256, kWetGain, 1);
  amplifier.settled = false;
  ExpectFade(Run(false, 4096), 0, 1, 1);
  amplifier.settled = true;
  ExpectFade(Run(false, 4096), kDelay, 1, kWetGain);
}

TEST_F(BypassFaderTest, PlaysTheDryTailIntoSilenceButNeverWhatASilentBufferHeld) {
  Start(true);
  flags = BUFFER_SILENT;
  expectedFlags = BUFFER_VALID;
  ExpectFade(Run(true, kDelay), 0, 1, 1);
  expectedFlags = BUFFER_SILENT;
  ExpectFade(Run(true, 512), 0, 0, 0);
  flags = BUFFER_VALID;
  expectedFlags.reset();
  ExpectFade(Run(true, kDelay), 0, 0, 0);
}

TEST_F(BypassFaderTest, GainsScaleTheDrySignal) {
  Start(true);
  const float gainDb = -20;
  EXPECT_NEAR(Run(true, 1024, 256, &gainDb).back(), 0.1, 1e-6);
}

TEST_F(BypassFaderTest, ADelayThatDoesNotFitIsRefusedAndNotUsed) {
  Start(true);
  EXPECT_FALSE(fader->Initialize({&amplifier, 307'201, true, kFade, 1, 1, false}));
  ExpectFade(Run(true, 310'000, 31'000), 0, 0, 0);
}

TEST_F(BypassFaderTest, WithoutACrossfadeTheWayLeadsThroughSilence) {
  varying = false;
  Start(false, false);
  for (bool bypass : {true, false}) {
    const std::vector<float> gains = Run(bypass, 4 * kFade);
    const float from = bypass ? kWetGain : 1, to = bypass ? 1 : kWetGain;
    for (uint32_t i = 0; i < kFade; ++i) {
      const double angle = std::numbers::pi / 2 * i / kFade;
      ASSERT_NEAR(gains[i], from * std::cos(angle), 1e-5);
      ASSERT_EQ(gains[kFade + i], 0);
      ASSERT_NEAR(gains[2 * kFade + i], to * std::sin(angle), 1e-5);
      ASSERT_EQ(gains[3 * kFade + i], to);
    }
  }
  const float interrupted = Run(true, 256).back();
  EXPECT_NEAR(Run(false, 256).front(), interrupted, 0.01);
}

}  // namespace
