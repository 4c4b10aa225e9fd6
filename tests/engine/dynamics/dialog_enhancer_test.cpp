/*
 * Plays noise and recorded speech through a complete engine with the dialog enhancer on, and
 * compares output with input in a frequency band to find its gain. The tests cover the boost by
 * amount, its steering, the ducking of the other channels, and the clearing of its memory. The
 * enhancer adapts to what it has heard, so most comparisons start from a new engine.
 */
#include <cmath>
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
  for (const auto& [amount, gain] : {std::pair{0, 0.0}, {8, 2.1}, {12, 4.6}, {16, 7.5}}) {
    // A new engine for each amount, so that the background learnt under one setting does not carry
    // over to the next.
    Enhancer engine(GetParam(), MIVO_VR_MODE_MONO, amount);
    // The background is found from full scale downward, which takes seconds and longest at 32 kHz.
    for (int pass = 0; pass < 2; ++pass) engine.play(input);
    const Signal output = engine.play(input);
    // An amount of 0 must leave the signal alone, hence the much narrower tolerance; the other
    // gains depend on the speech.
    EXPECT_NEAR(engine.gain_db(output, input, 1000, 6000), gain, amount == 0 ? 0.1 : 0.7) << amount;
    EXPECT_NEAR(engine.gain_db(output, input, 35, 60), 0, 0.3) << amount;
  }
}

TEST(DialogEnhancer, LeavesSteadyNoiseAloneAndHeedsItsSteering) {
  const auto gain_of = [](const Signal& input, const mivo_vr_content_steering_s* steering) {
    Enhancer engine(48000, MIVO_VR_MODE_MONO, 16);
    // Without a pointer the engine steers itself, as for the noise below. The two given structures
    // set the dialog value to its lowest and its highest for the same speech.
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

TEST_P(DialogEnhancerRates, DucksTheOtherChannelsOnlyWhileThereIsSpeech) {
  const PlainEngine plain(GetParam());
  const size_t frames = plain.frames(3);
  // The same noise in each band at every rate.
  const double noise_db = -32 + 10 * std::log10(GetParam() / 48000.0);
  Audio input = test::uncorrelated_noise(6, noise_db, frames);
  // `input` is captured by reference, so the calls after speech has been put into channel 2 play
  // the changed signal. Each call makes its own engine, and no ducking is left over from an
  // earlier one.
  const auto output_with = [&](int32_t ducking) {
    return Enhancer(GetParam(), MIVO_VR_MODE_5_1, 8, ducking).run(input);
  };
  // Full ducking, but noise in all six channels and no speech, so the surround channel has to pass
  // unchanged.
  EXPECT_NEAR(plain.gain_db(output_with(16)[4], input[4]), 0, 0.05);

  input[2] = test::recorded_speech(-28, frames, GetParam());
  const Audio ducked = output_with(16);
  for (uint32_t channel : {0, 4}) EXPECT_LT(plain.gain_db(ducked[channel], input[channel], 1000, 4000), -2);
  // The speech is still there, but with no ducking set the channel must keep its level.
  EXPECT_NEAR(plain.gain_db(output_with(0)[4], input[4]), 0, 0.05);
}

TEST(DialogEnhancer, ForgetsWhatItHeardOnceItAndTheLevelerWereOff) {
  const Signal speech = speech_over_noise(48000, 1);
  Enhancer fresh(48000, MIVO_VR_MODE_MONO, 16), used(48000, MIVO_VR_MODE_MONO, 16);
  mivo_vr_volume_leveler_enable_set(used, 1);
  mivo_vr_dialog_enhancer_enable_set(used, 2);  // any value but 0 is on
  used.play(speech);
  mivo_vr_volume_leveler_enable_set(used, 0);
  mivo_vr_dialog_enhancer_enable_set(used, 0);
  // The engine has to process some audio while both modules are off, before the enhancer comes
  // back on. The leveler was on too, so the test covers the case in which both had been listening.
  used.play(Signal(used.frames(0.1)));
  mivo_vr_dialog_enhancer_enable_set(used, 1);
  // Below -80 dB the two outputs are practically identical, so nothing of the first passage is
  // left in the used engine.
  EXPECT_LT(test::match(used.play(speech), fresh.play(speech), 0).error_db, -80);
}

}  // namespace
