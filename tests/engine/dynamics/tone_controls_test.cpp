// The fixed gains of the speaker path, bass extraction and the meter.
#include "tests/engine/dynamics/listening.h"

namespace {

using test::Audio;
using test::PlainEngine;

constexpr uint32_t kAnyFrequency = 1000;  // a single band sets the whole spectrum

using ToneControls = testing::TestWithParam<uint32_t>;
INSTANTIATE_TEST_SUITE_P(Rates, ToneControls, test::kTableRates);

TEST_P(ToneControls, BassExtractionMovesTheBassIntoTheLfe) {
  PlainEngine engine(GetParam(), MIVO_VR_MODE_5_1);
  mivo_vr_bass_extraction_enable_set(engine, 1);
  mivo_vr_bass_extraction_cutoff_frequency_set(engine, 500);
  // The tone enters on the front left channel alone and lies well under the 500 Hz cutoff. Output
  // channel 3, the LFE, is therefore compared with input channel 0: it carries the bass 10 dB
  // down, while the front left loses more than 25 dB.
  const Audio input = test::only_in(0, 6, engine.tone(100, -20, 0.2));
  const Audio output = engine.run(input);
  EXPECT_LT(engine.gain_db(output[0], input[0]), -25);
  EXPECT_NEAR(engine.gain_db(output[3], input[0]), -10, 0.5);
}

TEST_P(ToneControls, TheBassEnhancerIsALowShelf) {
  PlainEngine engine(GetParam());
  mivo_vr_bass_enhancer_enable_set(engine, 1);
  // 192 / 16 = 12 dB, which the 141 Hz tone gets in full, far below the 2000 Hz cutoff, and the
  // 5813 Hz tone not at all.
  mivo_vr_bass_enhancer_boost_set(engine, 192);
  mivo_vr_bass_enhancer_cutoff_frequency_set(engine, 2000);
  EXPECT_NEAR(engine.gain_of(engine.tone(141, -30, 0.2)), 12, 0.3);
  EXPECT_NEAR(engine.gain_of(engine.tone(5813, -30, 0.2)), 0, 0.3);
}

TEST_P(ToneControls, TheOptimizerShapesOneChannelAndTheEqualizerAll) {
  PlainEngine engine(GetParam(), MIVO_VR_MODE_STEREO);
  const Audio input = test::uncorrelated_noise(2, -30, engine.frames(0.2));
  const auto expect_gains = [&](double left, double right) {
    const Audio output = engine.run(input);
    // Three separate octaves, the highest ending at 14 kHz, which is still under half of the
    // lowest rate, 32000.
    for (const double hz : {100, 1000, 7000}) {
      EXPECT_NEAR(engine.gain_db(output[0], input[0], hz, 2 * hz), left, 0.1) << hz;
      EXPECT_NEAR(engine.gain_db(output[1], input[1], hz, 2 * hz), right, 0.1) << hz;
    }
  };
  const int32_t cut = -96, boost = 96;
  // Just channel 1 has gains; the other entries are null, and channel 0 is expected to stay at 0
  // dB.
  const int32_t* const channel_gains[10] = {nullptr, &cut};
  mivo_vr_audio_optimizer_bands_set(engine, 1, &kAnyFrequency, channel_gains);
  // The equalizer gets its bands while it is off, so the first check must see the optimizer's cut
  // alone (-96 / 16 = -6 dB). Then the two swap places and both channels rise by 6 dB.
  mivo_vr_graphic_equalizer_bands_set(engine, 1, &kAnyFrequency, &boost);
  mivo_vr_audio_optimizer_enable_set(engine, 1);
  expect_gains(0, -6);
  mivo_vr_audio_optimizer_enable_set(engine, 0);
  mivo_vr_graphic_equalizer_enable_set(engine, 1);
  expect_gains(6, 6);
}

TEST(GraphicEqualizer, FollowsItsBandsWithinItsRangeAndIgnoresABadRecord) {
  PlainEngine engine;
  const uint32_t rising_hz[] = {1000, 3000}, falling_hz[] = {3000, 1000};
  const int32_t gains[] = {-96, 9999}, flat[] = {0, 0};
  mivo_vr_graphic_equalizer_enable_set(engine, 1);
  // The gain of 9999 is held to 576, which is 36 dB. The second call has its frequencies out of
  // order and must change nothing: had its zeros been taken, both tones would come out at 0 dB.
  mivo_vr_graphic_equalizer_bands_set(engine, 2, rising_hz, gains);
  mivo_vr_graphic_equalizer_bands_set(engine, 2, falling_hz, flat);
  // The tones lie outside the two bands, so each takes the gain of the nearest one. They start at
  // -60 dB to leave room for the 36 dB boost.
  EXPECT_NEAR(engine.gain_of(engine.tone(234, -60, 0.2)), -6, 0.1);
  EXPECT_NEAR(engine.gain_of(engine.tone(5813, -60, 0.2)), 36, 0.1);

  // The meter shows the gain, in custom bands too unless those are out of order.
  const uint32_t custom_hz[] = {300, 3000, 12000};
  // The gains start at zero so that a refused call can be told by the zero that remains; a reading
  // at 3000 Hz would have shown the boost instead.
  int32_t custom_gains[3] = {}, custom_levels[3];
  mivo_vr_band_level_meter_custom_get(engine, 2, falling_hz, custom_gains, custom_levels);
  EXPECT_EQ(custom_gains[0], 0);
  mivo_vr_band_level_meter_custom_get(engine, 3, custom_hz, custom_gains, custom_levels);
  EXPECT_NEAR(custom_gains[0], -96, 1);
  EXPECT_NEAR(custom_gains[2], 576, 1);
}

TEST_P(ToneControls, TheMeterFindsATonesBandAndFollowsItsLevel) {
  PlainEngine engine(GetParam());
  const auto reading_db = [&](double level_db) {
    // Both readings use one engine, so the smoothed level has to climb to the louder tone within
    // its 0.2 s. The check is on the difference, -13 - (-40) = 27 dB, and does not depend on the
    // meter's absolute scale.
    engine.play(engine.tone(5813, level_db, 0.2));
    int32_t smoothed[20];
    uint32_t count;
    mivo_vr_band_level_meter_get(engine, &count, nullptr, nullptr, smoothed);
    EXPECT_EQ(std::max_element(smoothed, smoothed + count) - smoothed, 14);
    return smoothed[14] / 16.0;
  };
  const double quiet = reading_db(-40);
  EXPECT_NEAR(reading_db(-13), quiet + 27, 0.2);
}

}  // namespace
