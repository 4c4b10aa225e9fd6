/*
 * Measures the equalizer and the height filter from outside, by playing tones or noise through an
 * engine and comparing what comes out. Gains are set in sixteenths of a decibel. The tone tests
 * read the level of one channel after the output has settled, while the last test compares whole
 * channels for exact equality.
 */
#include <gtest/gtest.h>

#include "tests/support/engine_rig.h"

namespace test {
namespace {

double tone_gain_db(Engine& engine, uint32_t channel, uint32_t channels, double hz) {
  const Audio output = engine.run(only_in(channel, channels, sine(hz, -40, 4096, engine.rate())));
  // The tone enters at -40 dB, so adding 40 gives the gain, and even the 30 dB boost leaves it
  // below full scale.
  return tone_db(settled(output.at(channel)), hz, engine.rate()) + 40;
}

TEST(ChannelEqualizer, ShapesOneChannelUntilARecordIsRefused) {
  Engine engine;
  const uint32_t hz[] = {1000, 4000};
  // One row for each channel: channel 1 gets -96 / 16 = -6 dB and a gain far beyond the range,
  // which is held to 30 dB.
  const int32_t gains[12][2] = {{0, 0}, {-96, 9999}};
  mivo_vr_channel_equalizer_bands_set(engine, 2, hz, gains[0]);
  EXPECT_NEAR(tone_gain_db(engine, 1, 2, 500), 0, 0.05);

  mivo_vr_channel_equalizer_enable_set(engine, 1);
  EXPECT_NEAR(tone_gain_db(engine, 0, 2, 500), 0, 0.05);
  EXPECT_NEAR(tone_gain_db(engine, 1, 2, 500), -6, 0.05);
  EXPECT_NEAR(tone_gain_db(engine, 1, 2, 12000), 30, 0.05);

  const uint32_t falling[] = {4000, 1000};
  mivo_vr_channel_equalizer_bands_set(engine, 2, falling, gains[0]);
  // The refused record does not leave the previous curve in force: the -6 dB are gone.
  EXPECT_NEAR(tone_gain_db(engine, 1, 2, 500), 0, 0.05);
}

TEST(HeightFilter, GivesTheHeightPairAPeakAndADip) {
  for (const auto& [rate, peak_hz] : {std::pair{32000u, 6875}, {44100u, 6718}, {48000u, 6938}}) {
    Engine engine(plain_info(rate));
    engine.set_mode(MIVO_VR_MODE_7_1_2);
    for (const auto& [mode, strength] : {std::pair{2u, 1}, {1u, 2}, {3u, 0}}) {
      mivo_vr_height_filter_mode_set(engine, mode);
      // Mode 1 is the strongest with 6 dB at the peak and -8 dB in the dip, mode 2 gives half of
      // that and mode 3 nothing.
      EXPECT_NEAR(tone_gain_db(engine, 8, 10, peak_hz), 3 * strength, 0.2 * strength + 0.05);
      EXPECT_NEAR(tone_gain_db(engine, 9, 10, 11813), -4 * strength, 0.2 * strength + 0.05);
      EXPECT_NEAR(tone_gain_db(engine, 9, 10, 900), 0, 0.1);
    }
  }
}

TEST(HeightFilter, LeavesEveryOtherChannelAsItIs) {
  struct Case {
    uint32_t mode, channels;
    bool has_heights;
  };
  // The second and third layouts both have 8 channels, so only height_layout tells whether the
  // last two are heights.
  for (const Case& c :
       {Case{MIVO_VR_MODE_7_1_2, 10, true}, {MIVO_VR_MODE_5_1_2, 8, true}, {MIVO_VR_MODE_7_1, 8, false}}) {
    const auto run = [&](uint32_t filter) {
      Engine engine;
      engine.call.height_layout = c.has_heights;
      engine.set_mode(c.mode);
      mivo_vr_height_filter_mode_set(engine, filter);
      return engine.run(uncorrelated_noise(c.channels, -40, 2048));
    };
    const Audio plain = run(0), filtered = run(2);
    for (uint32_t channel = 0; channel < c.channels; ++channel)
      EXPECT_EQ(plain[channel] != filtered[channel], c.has_heights && channel >= c.channels - 2) << channel;
  }
}

}  // namespace
}  // namespace test
