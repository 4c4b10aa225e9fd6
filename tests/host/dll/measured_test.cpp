// The README's "Measured" figures that the DLL gives, under the settings that the README names for each.
#include <cmath>

#include "tests/host/dll/dll_test.h"
#include "tests/support/measured_head.h"

namespace test {
namespace {

constexpr uint32_t kRate = 48000;

using Measured = DllTest;

class MeasuredAtRate : public DllTest, public testing::WithParamInterface<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(, MeasuredAtRate, testing::Values(32000, 44100, 48000, 88200, 96000, 176400, 192000),
                         testing::PrintToStringParamName());

TEST_P(MeasuredAtRate, TheDefaultsAreAPlainDelay) {
  const uint32_t rate = GetParam();
  Stream stream(endpoint);
  stream.Lock({rate});
  const Audio input = uncorrelated_noise(2, -20, rate);
  const Audio output = Play(stream, input);
  for (size_t channel : {0, 1}) {
    const Match delayed = match(output[channel], input[channel], stream.LatencyFrames());
    EXPECT_LT(std::abs(db_from_amplitude(delayed.gain)), 0.005) << channel;
    EXPECT_LT(delayed.error_db, -71) << channel;
  }
}

TEST_F(Measured, InputFarAboveFullScaleStaysWithinIt) {
  Stream stream(endpoint);
  const std::pair<const char*, int32_t> settings[] = {{"system-gain", 0},
                                                      {"volume-leveler-enable", 1},
                                                      {"system-gain", 480},
                                                      {"output-mode", 8},
                                                      {"output-mode", 12}};
  // Each setting joins those before it.
  for (const auto& [name, value] : settings) {
    endpoint.Set(name, value);
    for (const uint32_t channels : {2, 6}) {
      stream.Lock({.inputChannels = channels});
      EXPECT_LE(peak(Play(stream, uncorrelated_noise(channels, 24, kRate))), 1) << name << " " << channels;
      stream.Unlock();
    }
  }
}

TEST_F(Measured, TheLevelerBringsLoudAndQuietNoiseTogether) {
  endpoint.Set("volume-leveler-enable", 1);
  endpoint.Set("volume-leveler-amount", 10);
  // The gain of the last 5 of 20 seconds of pink noise at `level`, in each of `channels`.
  const auto gainDb = [&](double level, uint32_t channels) {
    const Signal noise = pink_noise(level, 20 * kRate, kRate);
    Stream stream(endpoint);
    stream.Lock({kRate, channels, channels});
    const Audio output = Play(stream, Audio(channels, noise));
    const size_t tail = 5 * kRate, start = noise.size() - tail;
    return rms_db(Samples(output[0]).subspan(start)) -
           rms_db(Samples(noise).subspan(start - stream.LatencyFrames(), tail));
  };
  // In stereo both channels count towards the loudness, so the loud noise is cut further.
  const struct {
    uint32_t channels;
    double level, gain;
  } cases[] = {{1, -10, -12.0}, {1, -50, 13.4}, {2, -10, -14.5}, {2, -50, 13.6}};
  std::vector<double> boosted;
  for (const auto& c : cases) boosted.push_back(gainDb(c.level, c.channels));

  // The figures hold without the boost, whose default, 144 in 1/16 dB, comes on top of them.
  endpoint.Set("volmax-boost", 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [channels, level, expected] = cases[i];
    const double gain = gainDb(level, channels);
    EXPECT_NEAR(gain, expected, 0.05) << channels << " at " << level;
    EXPECT_NEAR(boosted[i] - gain, 9, 0.05) << channels << " at " << level;
  }
}

TEST_F(Measured, SpeakerVirtualizersSetASurroundChannelApart) {
  constexpr int32_t kAngle = 10;
  endpoint.Set("virtualizer-front-speaker-angle-set", kAngle);
  endpoint.Set("virtualizer-surround-speaker-angle-set", kAngle);
  endpoint.Set("virtualizer-height-speaker-angle-set", kAngle);
  // How much louder the left ear hears noise from 1 to 3 kHz in the left surround of 5.1.
  const auto separationDb = [&](int32_t mode) {
    endpoint.Set("output-mode", mode);
    Stream stream(endpoint);
    stream.Lock({.inputChannels = 6});
    const Audio out = Play(stream, only_in(4, 6, band_noise(1000, 3000, -30, 16384, kRate)));
    return ear_level_difference_db(settled(out[0]), settled(out[1]), kAngle);
  };
  EXPECT_NEAR(separationDb(1), 2.6, 0.05);
  for (const int32_t mode : {10, 11, 12, 13}) {
    const double separation = separationDb(mode);
    EXPECT_GE(separation, 7.75) << mode;
    EXPECT_LE(separation, 8.35) << mode;
  }
}

}  // namespace
}  // namespace test
