#include <functional>

#include "tests/engine/dynamics/listening.h"
#include "tests/support/recordings.h"

namespace {

using test::Audio;
using test::PlainEngine;
using test::Signal;

struct Enhancer : PlainEngine {
  Enhancer(uint32_t sample_rate, uint32_t mode, int32_t amount, int32_t ducking = 0)
      : PlainEngine(sample_rate, mode) {
    mivo_vr_dialog_enhancer_enable_set(*this, 1);
    mivo_vr_dialog_enhancer_amount_set(*this, amount);
    mivo_vr_dialog_enhancer_ducking_set(*this, ducking);
  }
};

Signal speech_over_noise(uint32_t rate, double seconds) {
  Signal mix = PlainEngine(rate).pink(-50, seconds);
  std::ranges::transform(mix, test::recorded_speech(-28, mix.size(), rate), mix.begin(), std::plus());
  return mix;
}

using DialogEnhancerRates = testing::TestWithParam<uint32_t>;
INSTANTIATE_TEST_SUITE_P(Rates, DialogEnhancerRates, test::kTableRates);

TEST_P(DialogEnhancerRates, RaisesTheSpeechBandsWithTheAmountAndNeverTheBass) {
  const Signal input = speech_over_noise(GetParam(), 2.5);
  double previous = 0;
  for (const int32_t amount : {0, 8, 12, 16}) {
    Enhancer engine(GetParam(), MIVO_VR_MODE_MONO, amount);
    const Signal output = engine.play(input);
    const double gain = engine.gain_db(output, input, 1000, 6000);
    EXPECT_TRUE(amount == 0 ? std::abs(gain) < 0.2 : gain > previous + 0.5) << amount << ": " << gain;
    EXPECT_NEAR(engine.gain_db(output, input, 35, 60), 0, 0.3);
    previous = gain;
  }
}

TEST(DialogEnhancer, LeavesSteadyNoiseAloneAndHeedsItsSteering) {
  const auto gain_of = [](const Signal& input, const mivo_vr_content_steering_s* steering) {
    Enhancer engine(48000, MIVO_VR_MODE_MONO, 16);
    engine.call.steering = steering;
    mivo_vr_mi_dialog_enhancer_steering_enable_set(engine, 1);
    return engine.gain_db(engine.run({input, input})[0], input, 1000, 6000);
  };
  const Signal noise = PlainEngine().pink(-40, 2.5), speech = speech_over_noise(48000, 2.5);
  const mivo_vr_content_steering_s music{.dialog_enhancer = 0}, talk{.dialog_enhancer = INT32_MAX};
  const double centred = 3;  // what the fold of equal channels to mono adds
  EXPECT_NEAR(gain_of(noise, nullptr), centred, 0.3);
  EXPECT_GT(gain_of(speech, &talk), gain_of(speech, &music) + 0.5);
}

TEST(DialogEnhancer, DucksTheOtherChannelsOnlyWhileThereIsSpeech) {
  const size_t frames = PlainEngine().frames(3);
  Audio input = test::uncorrelated_noise(6, -32, frames);
  const auto gains_with = [&](int32_t ducking) {
    Enhancer engine(48000, MIVO_VR_MODE_5_1, 8, ducking);
    const Audio output = engine.run(input);
    return std::pair{engine.gain_db(output[0], input[0], 1000, 4000),
                     engine.gain_db(output[4], input[4], 1000, 4000)};
  };
  EXPECT_NEAR(gains_with(16).second, 0, 0.2);

  input[2] = test::recorded_speech(-28, frames, 48000);
  const auto [front, surround] = gains_with(16);
  EXPECT_LT(front, -2);
  EXPECT_LT(surround, -2);
  EXPECT_NEAR(gains_with(0).second, 0, 0.2);
}

TEST(DialogEnhancer, ForgetsWhatItHeardOnceItAndTheLevelerWereOff) {
  const Signal speech = speech_over_noise(48000, 1);
  Enhancer fresh(48000, MIVO_VR_MODE_MONO, 16), used(48000, MIVO_VR_MODE_MONO, 16);
  mivo_vr_volume_leveler_enable_set(used, 1);
  used.play(speech);
  mivo_vr_volume_leveler_enable_set(used, 0);
  mivo_vr_dialog_enhancer_enable_set(used, 0);
  used.play(Signal(used.frames(0.1)));
  mivo_vr_dialog_enhancer_enable_set(used, 1);
  EXPECT_LT(test::match(used.play(speech), fresh.play(speech), 0).error_db, -80);
}

}  // namespace
