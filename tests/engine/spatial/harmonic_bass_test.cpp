/*
 * Plays low notes and noise through whole engines with the harmonic bass generator on, and
 * measures the harmonics it adds and the delay it brings. Note is the workhorse: it runs one
 * stereo engine in its constructor and afterwards answers questions about the recorded output. The
 * delay tests run the same input with and without the generator and compare the two outputs four
 * blocks apart. The remaining tests watch for old sound after a change of mode or a reset.
 */
#include "engine/spatial/harmonic_bass/harmonic_bass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/state.h"
#include "tests/support/engine_rig.h"
#include "tests/support/tuning.h"

namespace test {
namespace {

using namespace mivo;

// The level of the test notes in dB, which Note subtracts from what it measures.
constexpr double kLevel = -26;
constexpr size_t kDelayBlocks = 4;

mivo_vr_init_info_s with_generator(mivo_vr_init_info_s info = plain_info()) {
  info.harmonic_bass_on = 1;
  return info;
}

// What a stereo engine makes of one note. Levels are relative to the note's.
class Note {
 public:
  // `configure` runs after the mode is set, so it can override the mode, and before any audio.
  // Both channels get the same note and only the right output is kept.
  Note(double hz, int32_t mode, const std::function<void(Engine&)>& configure = {}, uint32_t rate = 48000)
      : hz_(hz), rate_(rate) {
    Engine engine(with_generator(plain_info(rate, 2)));
    mivo_vr_harmonic_bass_mode_set(engine, mode);
    if (configure) configure(engine);
    output_ = engine.run(Audio(2, sine(hz, kLevel, engine.frames(0.8), rate)))[kRight];
  }

  // Order 1 is the note itself, so 0 dB there means that it passes unchanged.
  double harmonic_db(int order) const { return tone_db(settled(output_), order * hz_, rate_) - kLevel; }

  // Everything but the note and its harmonics up to `highest`.
  double other_products_db(int highest) const {
    constexpr double kGuardHz = 12;
    double power = 0;
    // Adds up the gaps between the harmonics. For 80 Hz and a highest order of 2 the bands are 12
    // to 68 Hz, 92 to 148 Hz and 172 Hz to half the rate.
    for (int order = 0; order <= highest; ++order) {
      const double top = order < highest ? (order + 1) * hz_ - kGuardHz : rate_ / 2;
      // Levels in dB cannot be added, so each band is turned back into power first.
      power += std::pow(10, band_db(settled(output_), order * hz_ + kGuardHz, top, rate_) / 10);
    }
    return 10 * std::log10(power) - kLevel;
  }

 private:
  double hz_, rate_;
  Signal output_;
};

TEST(HarmonicBass, EachModeAddsOneMoreHarmonicAndLittleElse) {
  // For orders 2, 3 and 4, hence the index order - 2 below.
  constexpr double kDefaultGainsDb[] = {-2, -9, -12};
  for (const auto& [rate, hz] : {std::pair{48000u, 80}, {32000u, 80}, {88200u, 100}}) {
    for (int32_t mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(testing::Message() << rate << ", mode " << mode);
      const Note note(hz, mode, {}, rate);
      EXPECT_NEAR(note.harmonic_db(1), 0, 0.05);
      for (int order = 2; order <= mode + 1; ++order) {
        // At 44.1 kHz and its multiples the default mix range is narrower.
        const double loss_db = kDefaultGainsDb[order - 2] - note.harmonic_db(order);
        // A harmonic comes out somewhat below its nominal gain, never above it.
        EXPECT_GT(loss_db, 0) << order;
        EXPECT_LT(loss_db, rate == 88200 ? 9 : 3.5) << order;
      }
      EXPECT_LT(note.other_products_db(mode + 1), note.harmonic_db(2) - 30);
    }
  }
}

// The gains are in sixteenths of a dB, and the common gain is added to each order's own. Order 3
// gets (-96 - 80) / 16 = -11 dB. For order 2 the 99 counts as 0, which leaves -80 / 16 = -5 dB,
// and order 4 ends at a floor of -30 dB. The expected differences take off the default gains of
// -2, -9 and -12 dB.
TEST(HarmonicBass, TheGainsAddUpForEachOrder) {
  const Note plain(80, 3), set(80, 3, [](Engine&engine) {
    const int32_t gains[] = {99, -96, -9999, 0};
    mivo_vr_harmonic_bass_order_gains_set(engine, 4, gains);
    mivo_vr_harmonic_bass_gain_set(engine, -80);
    // Modes out of range must not turn the generator down: order 4 is measured below and needs
    // mode 3.
    mivo_vr_harmonic_bass_mode_set(engine, 4);
    mivo_vr_harmonic_bass_mode_set(engine, -1);
  });
  EXPECT_NEAR(set.harmonic_db(2) - plain.harmonic_db(2), -5 + 2, 0.05);
  EXPECT_NEAR(set.harmonic_db(3) - plain.harmonic_db(3), -11 + 9, 0.05);
  EXPECT_NEAR(set.harmonic_db(4) - plain.harmonic_db(4), -30 + 12, 0.05);
}

// A harmonic sounds if its note lies in the source range and the harmonic itself in the mix range.
// The fourth harmonic of 170 Hz is 680 Hz, which fits under 938 Hz but not under 469 Hz. Ranges
// given backwards neither admit the 45 Hz note nor silence the harmonic of the 80 Hz one.
TEST(HarmonicBass, TheRangesChooseTheNotesAndTheHarmonics) {
  struct Case {
    uint32_t source_low, source_high, mix_low, mix_high;
    double hz;
    int order;
    bool sounds;
  };
  const Case cases[] = {
      {35, 160, 94, 938, 230, 2, false}, {35, 9999, 94, 938, 230, 2, true}, {35, 9999, 94, 938, 170, 4, true},
      {35, 270, 94, 469, 170, 4, false}, {0, 160, 0, 469, 45, 2, true},     {100, 80, 0, 469, 45, 2, false},
      {35, 160, 375, 938, 80, 2, false}, {35, 160, 400, 200, 80, 2, true},
  };
  for (const Case& c : cases) {
    const Note note(c.hz, 3, [&](Engine& engine) {
      mivo_vr_harmonic_bass_source_range_set(engine, c.source_low, c.source_high);
      mivo_vr_harmonic_bass_mix_range_set(engine, c.mix_low, c.mix_high);
    });
    const double level_db = note.harmonic_db(c.order);
    // The thresholds leave a gap from -20 to -16 dB, so a half-suppressed harmonic fails either
    // way. The pointer difference prints the case's index.
    EXPECT_TRUE(c.sounds ? level_db > -16 : level_db < -20) << &c - cases << ": " << level_db;
  }
}

TEST(HarmonicBass, ATaperLowersTheHarmonicsOfTheHigherNotesOnly) {
  const auto level_db = [](double hz, int32_t taper) {
    const Note note(hz, 1, [=](Engine& engine) {
      // The ranges are widened so that both 240 Hz and its second harmonic at 480 Hz get through.
      mivo_vr_harmonic_bass_source_range_set(engine, 35, 270);
      mivo_vr_harmonic_bass_mix_range_set(engine, 94, 938);
      mivo_vr_harmonic_bass_taper_set(engine, taper);
    });
    return note.harmonic_db(2);
  };
  EXPECT_NEAR(level_db(80, -3), level_db(80, 0), 0.02);
  EXPECT_NEAR(level_db(240, -1) - level_db(240, 0), -0.43, 0.1);
  // A taper of -9 takes far less than nine times what -1 takes, so the effect does not grow in
  // proportion.
  EXPECT_NEAR(level_db(240, -9) - level_db(240, 0), -1.7, 0.2);
}

// With the note in one channel instead of two, the harmonic is half as large, or 6 dB lower, and
// comes out equally in both front channels.
TEST(HarmonicBass, ANoteOnTheLeftGivesHarmonicsToTheFrontPairAlone) {
  Engine engine(with_generator());
  engine.set_mode(MIVO_VR_MODE_5_1);
  mivo_vr_harmonic_bass_mode_set(engine, 1);
  const Audio output = engine.run(only_in(kLeft, 6, sine(80, kLevel, engine.frames(0.8), 48000)));
  for (uint32_t channel : {kLeft, kRight})
    EXPECT_NEAR(tone_db(settled(output[channel]), 160, 48000), kLevel + Note(80, 1).harmonic_db(2) - 6, 0.1);
  EXPECT_EQ(peak(Audio(output.begin() + kCentre, output.end())), 0);
}

// Passes if the output is the reference moved by `delay` samples, with a gain of 1 and next to no
// remainder.
void expect_delayed(const Audio& output, const Audio& reference, size_t delay) {
  ASSERT_EQ(output.size(), reference.size());
  for (size_t channel = 0; channel < output.size(); ++channel) {
    const Match fit = match(output[channel], reference[channel], delay);
    EXPECT_NEAR(fit.gain, 1, 1e-4) << channel;
    EXPECT_LT(fit.error_db, -90) << channel;
  }
}

// The surrounds sound only while the upmixer is on, and their last blocks must not be lost when it stops.
TEST(HarmonicBass, ModeZeroDelaysAllBinsOfEveryChannelByFourBlocks) {
  for (uint32_t rate : {48000u, 192000u}) {
    const Audio input = uncorrelated_noise(2, -30, 12 * block_length(rate));
    // The mode is not set, so the generator stays in its initial one. Joining the two runs puts
    // the moment when the upmixer stops inside the compared signal.
    const auto run = [&](const mivo_vr_init_info_s& info) {
      Engine engine(info);
      engine.set_mode(MIVO_VR_MODE_5_1);
      Audio output = engine.run(input);
      mivo_vr_surround_decoder_enable_set(engine, 0);
      const Audio rest = engine.run(input);
      for (size_t channel = 0; channel < output.size(); ++channel)
        output[channel].insert(output[channel].end(), rest[channel].begin(), rest[channel].end());
      output.erase(output.begin() + kLfe);
      return output;
    };
    const mivo_vr_init_info_s info = plain_info(rate, 2);
    expect_delayed(run(with_generator(info)), run(info), kDelayBlocks * block_length(rate));
  }
}

TEST(HarmonicBass, TheAdvancedVirtualizersTwelveChannelsStayInStep) {
  const Audio input = uncorrelated_noise(10, -50, 24 * 256);
  const auto run = [&](bool has_generator) {
    mivo_vr_init_info_s info = speaker_info();
    info.extended_bed = 1;
    info.harmonic_bass_on = has_generator;
    Engine engine(info);
    // Each output has one part of the bed: the centre and the LFE go around the renderers.
    constexpr uint32_t kHeard[] = {kLeft, kRight, kCentre, kLfe, kLeftTopBack, kRightTopBack};
    int32_t matrix[kMaxBedChannels][std::size(kHeard)] = {};
    // Rows are bed channels and columns are outputs, so each output hears exactly one bed channel.
    for (uint32_t output = 0; output < std::size(kHeard); ++output) matrix[kHeard[output]][output] = 1 << 14;
    mivo_vr_output_mode_set(engine, MIVO_VR_MODE_ADVANCED_SPEAKERS, std::size(kHeard), matrix[0]);
    mivo_vr_regulator_enable_set(engine, 0);
    return engine.run(input);
  };
  expect_delayed(run(true), run(false), kDelayBlocks * 256);
}

TEST(HarmonicBass, NothingOldComesBackWithAChannelOrWithTheMode) {
  Engine engine(with_generator());
  engine.set_mode(MIVO_VR_MODE_7_1);
  mivo_vr_harmonic_bass_mode_set(engine, 3);
  engine.run(Audio(8, sine(80, kLevel, engine.frames(0.2), 48000)));

  const Audio silence(8, Signal(engine.frames(0.1)));
  // The stereo mode drops six channels while they still hold sound, and mode 0 stops the
  // generator. Anything that was kept instead of cleared would come out on the return to 7.1.
  engine.set_mode(MIVO_VR_MODE_STEREO);
  mivo_vr_harmonic_bass_mode_set(engine, 0);
  engine.run(silence);
  engine.set_mode(MIVO_VR_MODE_7_1);
  mivo_vr_harmonic_bass_mode_set(engine, 3);
  EXPECT_EQ(peak(engine.run(silence)), 0);
}

TEST(HarmonicBass, AResetDropsWhatIsOnItsWay) {
  // The run without the module's own reset is the control: something must still sound there, or
  // the silence in the other run would prove nothing. It also shows that mivo_vr_reset alone
  // leaves the generator's contents in place.
  for (bool resets : {false, true}) {
    Engine engine(with_generator(plain_info(96000, 2)));
    mivo_vr_state_s* state = engine;
    mivo_vr_harmonic_bass_mode_set(engine, 3);
    // Just enough noise to fill the delay, so nearly everything is still on its way when the reset
    // comes.
    engine.run(uncorrelated_noise(2, kLevel, kDelayBlocks * engine.block()));
    mivo_vr_reset(engine);
    if (resets) harmonic_bass_reset(state->modules.harmonic_bass);
    // The synthesis rings on with the first harmonics, which were added before the reset.
    const Signal output = engine.run(Audio(2, Signal(engine.frames(0.1))))[kLeft];
    EXPECT_EQ(peak(Samples(output).subspan(kDelayBlocks * engine.block())) == 0, resets);
  }
}

}  // namespace
}  // namespace test
