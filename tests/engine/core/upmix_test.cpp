/*
 * Feeds tones and noise to engines whose surround decoder is at work and checks which outputs
 * sound, how loud they are and, in one case, in which phase. A test builds an engine, chooses a
 * mode, runs a signal and mostly measures the settled part of the output; the onset test looks at
 * the unsettled start on purpose. Engines keep state between runs, so most cases build a new one,
 * while the pause test depends on that state being carried over.
 */
#include <gtest/gtest.h>

#include <map>
#include <numbers>

#include "engine/core/base/geometry.h"
#include "tests/support/engine_rig.h"

namespace test {
namespace {

using namespace mivo;

// The level of the tones from stereo_tone before scaling. expect_gains subtracts it again, so its
// gains are relative to a side with factor 1 and are meaningful only for such tones.
constexpr double kLevel = -20;

// Both sides start as copies of one sine, so factors of the same sign keep them in phase and a
// negative one turns its side round.
Audio stereo_tone(const Engine& engine, double hz, float left, float right) {
  Audio tone(2, sine(hz, kLevel, engine.frames(0.2), engine.rate()));
  for (float& sample : tone[kLeft]) sample *= left;
  for (float& sample : tone[kRight]) sample *= right;
  return tone;
}

// A channel that is not named has to be silent, or nearly.
void expect_gains(const Audio& output, const std::map<uint32_t, double>& gains_db) {
  for (uint32_t channel = 0; channel < output.size(); ++channel) {
    const double gain_db = rms_db(settled(output[channel])) - kLevel;
    if (gains_db.contains(channel)) {
      EXPECT_NEAR(gain_db, gains_db.at(channel), 0.3) << channel;
    } else {
      // Relative to kLevel, so an unnamed channel must stay below -50 dB.
      EXPECT_LT(gain_db, -30) << channel;
    }
  }
}

TEST(Upmix, StereoIsSteeredByItsDirection) {
  struct Case {
    uint32_t rate;
    double hz;
    float left, right;
    std::map<uint32_t, double> gains_db;
  };
  // A single side comes out 1 dB up. Two equal sides carry twice the power, another 3 dB, which
  // agrees with the 4 dB in the centre. Opposite sides go to the surrounds alone. The 15000 Hz
  // tone lies close to the top of the band at a rate of 32000.
  const Case cases[] = {
      {48000, 1000, 1, 1, {{kCentre, 4}}},
      {48000, 1000, 1, -1, {{kLeftSurround, -1.7}, {kRightSurround, -1.7}}},
      {44100, 1000, 1, 0, {{kLeft, 1}}},
      {32000, 15000, 0, 1, {{kRight, 1}}},
      {192000, 1000, 1, 1, {{kCentre, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << ": " << c.left << ", " << c.right);
    Engine engine(plain_info(c.rate, 2));
    engine.set_mode(MIVO_VR_MODE_5_1);
    expect_gains(engine.run(stereo_tone(engine, c.hz, c.left, c.right)), c.gains_db);
  }
}

TEST(Upmix, OppositePhaseReachesTheSurroundsInPhase) {
  Engine engine(plain_info(48000, 2));
  engine.set_mode(MIVO_VR_MODE_5_1);
  const Audio input = stereo_tone(engine, 2000, 1, -1);
  const Audio output = engine.run(input);
  const Samples sent = settled(input[kLeft]);
  // Input and output are measured over the same window, so the phase that the latency adds at 2000
  // Hz is put into the reference and cancels in the ratio.
  const auto delay = std::polar(1.0, -2 * std::numbers::pi * 2000 * engine.latency() / 48000);
  for (uint32_t channel : {kLeftSurround, kRightSurround}) {
    const auto gain =
        tone_phasor(settled(output[channel]), 2000, 48000) / (tone_phasor(sent, 2000, 48000) * delay);
    // Both surrounds are compared with the left input and must lead it by a quarter turn, which
    // means that they agree with each other although the input sides are opposite. The tolerance
    // of 0.05 radians is about 3 degrees.
    EXPECT_NEAR(std::arg(gain), std::numbers::pi / 2, 0.05) << channel;
  }
}

TEST(Upmix, TheCentreLeavesItsBassToLeftAndRight) {
  Engine engine(plain_info(48000, 2));
  engine.set_mode(MIVO_VR_MODE_5_1);
  const Audio output = engine.run(stereo_tone(engine, 30, 1, 1));
  // The same in-phase pair gives 4 dB in the centre at 1000 Hz. Here two outputs at 1 dB each
  // carry that power instead, as 1 + 3 = 4.
  EXPECT_NEAR(rms_db(settled(output[kLeft])), kLevel + 1, 0.5);
  EXPECT_NEAR(rms_db(settled(output[kRight])), kLevel + 1, 0.5);
  EXPECT_LT(rms_db(settled(output[kCentre])), kLevel - 15);
}

TEST(Upmix, BassExtractionDoesNotSwitchItOff) {
  for (uint32_t mode : {MIVO_VR_MODE_5_1, MIVO_VR_MODE_7_1_2}) {
    Engine engine(plain_info(96000, 2));
    engine.set_mode(mode);
    mivo_vr_bass_extraction_enable_set(engine, 1);
    // The LFE is not named, so at 2000 Hz it has to stay silent although extraction is on. The 40
    // Hz tone that follows on the same engine must reach it.
    expect_gains(engine.run(stereo_tone(engine, 2000, 1, 1)), {{kCentre, 4}});
    EXPECT_GT(rms_db(settled(engine.run(stereo_tone(engine, 40, 1, 1))[kLfe])), kLevel - 6);
  }
}

TEST(Upmix, MonoStaysInTheFrontPairWithOrWithoutBassExtraction) {
  for (uint32_t mode : {MIVO_VR_MODE_5_1, MIVO_VR_MODE_7_1, MIVO_VR_MODE_7_1_2}) {
    for (bool extracts : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << extracts);
      Engine engine(plain_info(48000, 2));
      engine.set_mode(mode);
      mivo_vr_bass_extraction_enable_set(engine, extracts);
      // The braces make an input of one channel from the left side. Each front output gets half
      // its power, which is -3 dB, and the centre must stay silent.
      expect_gains(engine.run({stereo_tone(engine, 2000, 1, 0)[kLeft]}), {{kLeft, -3}, {kRight, -3}});
    }
  }
}

TEST(Upmix, TheModeAndTheDialogEnhancerChooseWhereAPairGoes) {
  struct Case {
    uint32_t mode, channels, pair;
    bool dialog;
    std::string outputs;  // #: sounds
  };
  // Character i stands for output i, so "##..####" means that outputs 0, 1 and 4 to 7 sound.
  // Output 3, the LFE, is silent in every case that has one. Stereo reaches the centre in the
  // wider modes, but a pair from a wider input does not.
  const Case cases[] = {
      {1, 2, kLeft, false, "##"},
      {14, 2, kLeft, false, "##"},
      {3, 2, kLeft, false, "###.##"},
      {5, 2, kLeft, false, "###.####"},
      {6, 2, kLeft, false, "###.####"},
      {7, 2, kLeft, true, "###.######"},
      {3, 6, kLeft, false, "##...."},
      {5, 6, kLeft, false, "##......"},
      {5, 6, kLeft, true, "##..####"},
      {5, 6, kLeftSurround, false, "....####"},
      {6, 6, kLeft, false, "##....##"},
      {6, 6, kLeft, true, "##..####"},
      {7, 6, kLeft, false, "##......##"},
      {7, 6, kLeft, true, "##..######"},
      {7, 6, kLeftSurround, false, "....######"},
      {5, 8, kLeft, true, "##......"},
      {6, 8, kLeftBack, false, "....####"},
      {6, 8, kLeft, true, "##..####"},
      {7, 8, kLeftBack, false, "......####"},
      {7, 8, kLeftSurround, true, "....##..##"},
      {7, 10, kLeft, false, "##........"},
  };
  for (const Case& c : cases) {
    Engine engine(plain_info(48000, 2));
    engine.set_mode(c.mode);
    mivo_vr_dialog_enhancer_enable_set(engine, c.dialog);
    // The two sides get different noises of equal length. Identical ones would be taken for a
    // centred sound and would not spread over the outputs.
    Audio input = only_in(c.pair, c.channels, white_noise(-30, engine.frames(0.1), 1));
    input[c.pair + 1] = white_noise(-30, input[0].size(), 2);
    std::string outputs;
    // The limit lies 30 dB below the noise. As each output adds one character, the comparison
    // checks the number of outputs as well.
    for (const Signal& output : engine.run(input)) outputs += rms_db(settled(output)) > -60 ? '#' : '.';
    EXPECT_EQ(outputs, c.outputs) << "mode " << c.mode << ", " << c.channels << " channels, pair " << c.pair;
  }
}

TEST(Upmix, AnOnsetStaysInFrontAndTheSurroundsFillInLater) {
  Engine engine(plain_info(48000, 2));
  engine.set_mode(MIVO_VR_MODE_5_1);
  const Audio output = engine.run(uncorrelated_noise(2, -30, engine.frames(1.5)));
  // Compares left surround with left over 2048 samples from the given start. The raw output is
  // used because settled would drop the onset.
  const auto surround_to_front = [&](size_t start) {
    const auto level = [&](uint32_t channel) {
      return rms_db(Samples(output[channel]).subspan(start, 2048));
    };
    return level(kLeftSurround) - level(kLeft);
  };
  EXPECT_LT(surround_to_front(0), -7);
  EXPECT_NEAR(surround_to_front(output[0].size() - 2048), 0, 1.5);
}

TEST(Upmix, NoOldSoundComesBackAfterAPause) {
  Engine engine(plain_info(48000, 2));
  engine.set_mode(MIVO_VR_MODE_5_1);
  const Audio silence(2, Signal(engine.frames(0.1)));
  engine.run(uncorrelated_noise(2, -20, silence[0].size()));
  // While the decoder is off, silence passes through the rest of the engine. If the decoder kept
  // its earlier noise over that time, switching it on again would let it out, so the last run must
  // be exactly zero.
  mivo_vr_surround_decoder_enable_set(engine, 0);
  engine.run(silence);
  mivo_vr_surround_decoder_enable_set(engine, 1);
  EXPECT_EQ(peak(engine.run(silence)), 0);
}

}  // namespace
}  // namespace test
