/*
 * Feeds made-up class probabilities to the steering smoother and checks the values that come out:
 * how fast they move, where they settle, and how a detected call changes them. Time is counted in
 * blocks, each of several slot updates followed by one reading, so the same number of seconds
 * should give the same result at each base rate. The smoother's state lives as long as its object,
 * and the order of the hear() calls forms the scenario.
 */
#include "engine/dynamics/classifier/steering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mivo {
namespace {

// Members that an initialiser leaves out become 0, apart from the class, which is speech unless
// stated.
struct Heard {
  ContentClass content_class = ContentClass::kSpeech;
  float speech, music, noise, effects, conversation;
};

class Smoother {
 public:
  explicit Smoother(uint32_t rate = 48000) : rate_(rate) { content_steering_init(rate, &state); }

  void hear(const Heard& heard, double seconds) {
    content_classifier_result_s result{heard.content_class};
    result.of(ContentClass::kSpeech).probability = heard.speech;
    result.of(ContentClass::kMusic).probability = heard.music;
    result.of(ContentClass::kNoise).probability = heard.noise;
    result.of(ContentClass::kEffects).probability = heard.effects;
    result.extra.probability = heard.conversation;
    // Any positive duration gives at least one block, so 1e-6 seconds means exactly one.
    for (int block = 0; block < seconds * rate_ / kBaseBlockLength; ++block) {
      for (uint32_t slot = 0; slot < kSlots; ++slot) content_steering_update(&state, &result);
      ieq = content_steering_ieq_value(&state);
      leveler = content_steering_leveler_value(&state);
      virtualizer = content_steering_virtualizer_value(&state);
    }
  }

  content_steering_s state;
  float ieq = 0, leveler = 0, virtualizer = 0;

 private:
  uint32_t rate_;
};

TEST(ContentSteering, ProbabilitiesRiseAtOnceAndFallEquallyFastAtEveryRate) {
  for (uint32_t rate : kBaseRates) {
    Smoother smoother(rate);
    smoother.hear({.speech = 0.9f, .music = 0.7f}, 1e-6);
    EXPECT_FLOAT_EQ(content_steering_dialog_value(&smoother.state), 0.9f);
    EXPECT_FLOAT_EQ(content_steering_surround_value(&smoother.state), 0.7f);
    // One block hardly moves this value from its neutral start, which the classifier's own test
    // gives as 0.408849.
    EXPECT_NEAR(smoother.virtualizer, 0.41, 0.005);
    smoother.hear({.speech = 0.1f}, 0.36);
    // After 0.36 seconds 1/e of the way down is left, 0.1 + 0.8 / 2.718 = 0.394, so that is the
    // time constant of the fall.
    EXPECT_NEAR(content_steering_dialog_value(&smoother.state), 0.1 + 0.8 / std::exp(1), 0.005) << rate;
  }
}

TEST(ContentSteering, SteadyProbabilitiesSettleAtTheirValues) {
  const struct {
    Heard heard;
    // In the third case, noise of 0.4 beside speech and music of 0.5 costs the leveler 0.4 * 0.5
    // and leaves 0.8. Full noise costs it nothing beside full speech, and everything when alone.
    float leveler, ieq, virtualizer;
  } cases[] = {
      {{.music = 1}, 1, 1, 0},
      {{.speech = 1, .music = 1, .noise = 1}, 1, 0, 1},
      {{.speech = 0.5f, .music = 0.5f, .noise = 0.4f}, 0.8f, 0.375f, 0.5f},
      {{.music = 0.6f}, 1, 0.6f, 0.0667f},
      {{.music = 0.5f, .effects = 0.8f}, 1, 0.5f, 0.92f},
      {{.noise = 1}, 0, 0, 1},
  };
  for (const auto& expected : cases) {
    Smoother smoother;
    smoother.hear(expected.heard, 25);
    EXPECT_NEAR(smoother.leveler, expected.leveler, 1e-3);
    EXPECT_NEAR(smoother.ieq, expected.ieq, 1e-3);
    EXPECT_NEAR(smoother.virtualizer, expected.virtualizer, 1e-3);
  }
}

// Effects hold the leveler back in a call only, which makes the state audible.
TEST(ContentSteering, ACallBeginsAndEndsAfterSecondsAndOutlastsItsPauses) {
  const Heard talk = {.speech = 1, .effects = 0.5f, .conversation = 1};
  const Heard programme = {.speech = 1, .effects = 0.5f};
  for (uint32_t rate : kBaseRates) {
    SCOPED_TRACE(rate);
    Smoother smoother(rate);
    smoother.hear(talk, 6);
    smoother.hear(programme, 20);
    EXPECT_NEAR(smoother.leveler, 1, 1e-3) << "a short talk is no call";
    smoother.hear(talk, 12);
    EXPECT_NEAR(smoother.leveler, 1, 1e-3);
    // The 12 seconds before were not enough, but together with these 6 they make a call, and the
    // effects at 0.5 now pull the leveler to 0.5.
    smoother.hear(talk, 6);
    EXPECT_NEAR(smoother.leveler, 0.5, 1e-2);
    // A pause without speech: the call has to last through all 30 seconds. Speech that is not
    // conversation then ends it within 20.
    smoother.hear({.content_class = ContentClass::kEffects, .effects = 0.5f}, 30);
    EXPECT_NEAR(smoother.leveler, 0.5, 1e-3);
    smoother.hear(programme, 20);
    EXPECT_NEAR(smoother.leveler, 1, 1e-2);
  }
}

}  // namespace
}  // namespace mivo
