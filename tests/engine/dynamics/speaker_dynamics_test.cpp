// The modules that serve small speakers: the regulator and the surround compressor.
#include "tests/engine/dynamics/listening.h"

namespace {

using test::PlainEngine;
using test::Signal;

// The tone and the band index belong together: readings_db() looks at entry 14 of the 20 bands, so
// a tone moved to another band would leave the readings describing the wrong one.
constexpr double kToneHz = 5813;
constexpr uint32_t kToneBand = 14;

// Holds every band on its own at -30 dB.
struct Regulated : PlainEngine {
  explicit Regulated(uint32_t sample_rate = 48000) : PlainEngine(sample_rate) {
    // The limits count 16 to the dB: -480 is the -30 dB at which a band is held, and -672 is -42
    // dB, below which it passes untouched. Relaxation is set to 0 so that the thresholds stay
    // where they are put.
    const uint32_t frequency = 1000, isolated = 1;
    const int32_t low = -672, high = -480;
    mivo_vr_regulator_tuning_set(*this, 1, &frequency, &low, &high, &isolated);
    mivo_vr_regulator_speaker_dist_enable_set(*this, 1);
    mivo_vr_regulator_relaxation_amount_set(*this, 0);
  }

  // Input level plus measured gain, so the result is an absolute level. The tone lasts 0.8 s and
  // only its second half counts, which leaves 0.4 s for the gain to settle. The engine's state
  // carries on to the next call.
  double output_db(double input_db) { return input_db + gain_of(tone(kToneHz, input_db, 0.8)); }

  // The gain of the tone's band, in db16, and its level, in 1/32 dB at half scale: both count 16 to the dB.
  std::pair<double, double> readings_db() {
    int32_t gains[20], levels[20];
    mivo_vr_regulator_gains_get(*this, nullptr, gains, levels);
    return {gains[kToneBand] / 16.0, levels[kToneBand] / 16.0};
  }
};

using SpeakerDynamicsRates = testing::TestWithParam<uint32_t>;
INSTANTIATE_TEST_SUITE_P(Rates, SpeakerDynamicsRates, test::kTableRates);

TEST_P(SpeakerDynamicsRates, TheRegulatorHoldsALoudBandAtItsThresholdAndReportsIt) {
  Regulated engine(GetParam());
  // -50 dB lies under the lower limit of -42 dB and passes unchanged. At -12 dB the band is 18 dB
  // over the -30 dB threshold, so the gain reads -18, while the level still reads the -12 dB from
  // before the cut.
  EXPECT_NEAR(engine.output_db(-50), -50, 0.1);
  EXPECT_NEAR(engine.output_db(-12), -30, 1);
  EXPECT_NEAR(engine.readings_db().first, -18, 1);
  EXPECT_NEAR(engine.readings_db().second, -12, 1);

  mivo_vr_regulator_enable_set(engine, 0);
  EXPECT_NEAR(engine.output_db(-12), -12, 0.05);
  EXPECT_EQ(engine.readings_db(), std::pair(0.0, 0.0));

  // The same engine goes on, with a short silence while the regulator is off. If the 18 dB cut
  // were kept until it is enabled again, the quiet tone would come out too low.
  engine.play(Signal(engine.frames(0.05)));
  mivo_vr_regulator_enable_set(engine, 1);
  EXPECT_NEAR(engine.output_db(-50), -50, 0.1) << "the old cut came back";
}

// System gain of 96 (6 dB) leaves the output at -30, as the hold comes after it. A postgain of -64
// (-4 dB) moves it up to -30 + 4 = -26, and an overdrive of 48 (3 dB) to -27. Without the speaker
// distortion stage the tone keeps its -12 dB.
TEST(Regulator, ItsThresholdsHoldAtTheSpeaker) {
  const struct {
    void (*set)(mivo_vr_state_s*, int32_t);
    int32_t value;
    double output_db;
  } cases[] = {{mivo_vr_system_gain_set, 96, -30},
               {mivo_vr_postgain_set, -64, -26},
               {mivo_vr_regulator_overdrive_set, 48, -27},
               {mivo_vr_regulator_speaker_dist_enable_set, 0, -12}};
  for (const auto& [set, value, output_db] : cases) {
    // A new engine for each case, so that one setting does not add to the next.
    Regulated engine;
    set(engine, value);
    EXPECT_NEAR(engine.output_db(-12), output_db, 0.5) << value;
  }
}

// The level reads down to -130 dB, far below any threshold.
TEST(Regulator, ReportsTheLevelOfQuietBandsToo) {
  // One level above the upper limit, one between the two limits and one below both. output_db() is
  // called just to play the tone before the reading.
  for (const double level_db : {-12, -40, -70}) {
    Regulated engine;
    engine.output_db(level_db);
    EXPECT_NEAR(engine.readings_db().second, level_db, 2) << level_db;
  }
}

TEST(Regulator, RelaxesForNoiseAndNotForATone) {
  const auto relaxation_db = [](const Signal& input) {
    // Two engines that differ in the relaxation amount alone hear the same input, so the
    // difference of their gains is what relaxation gave back: over 4 of the 6 dB allowed (96 / 16)
    // for noise, next to nothing for a tone.
    Regulated strict, relaxed;
    mivo_vr_regulator_relaxation_amount_set(relaxed, 96);
    return relaxed.gain_of(input) - strict.gain_of(input);
  };
  EXPECT_GT(relaxation_db(PlainEngine().pink(-8, 1)), 4);
  EXPECT_NEAR(relaxation_db(PlainEngine().tone(234, -12, 6)), 0, 0.5);
}

TEST_P(SpeakerDynamicsRates, TheSurroundCompressorRaisesQuietSurroundsOnly) {
  const auto boost_db = [&](uint32_t channel, double level_db,
                            const mivo_vr_content_steering_s* steering = nullptr) {
    // Each boost gets a new engine, and the run with boost 0 is subtracted, so a gain common to
    // both runs cancels out.
    const auto output_db = [&](int32_t boost) {
      PlainEngine engine(GetParam(), MIVO_VR_MODE_SPEAKER_PAIRS);
      engine.call.steering = steering;
      mivo_vr_mi_surround_compressor_steering_enable_set(engine, 1);
      mivo_vr_surround_boost_set(engine, boost);
      return test::rms_db(test::settled(
          engine.run(test::only_in(channel, 6, engine.tone(kToneHz, level_db, 0.15)))[channel]));
    };
    return output_db(96) - output_db(0);
  };
  // 1 << 30 is half of the 32-bit full scale, so the 6 dB boost shrinks to 3. Channels 4 and 5 are
  // the surrounds; channel 0, at the same quiet level, must stay as it is.
  const mivo_vr_content_steering_s half{.surround_compressor = 1 << 30};
  EXPECT_NEAR(boost_db(4, -45), 6, 0.1);
  EXPECT_NEAR(boost_db(4, -12), 0, 0.1);
  EXPECT_NEAR(boost_db(0, -45), 0, 0.1);
  EXPECT_NEAR(boost_db(5, -45, &half), 3, 0.1);
}

}  // namespace
