/*
 * Measures how the volume leveler, the volume modeler and the IEQ change the level and spectrum of
 * noise and tones, by playing signals through the public interface and comparing output with
 * input. Tests of the leveler start from an engine that has it switched on, the others from a
 * plain one. Gains adapt over time and carry over from one play to the next, so comparisons
 * between settings use a new engine for each. The long settling and the glide to a new target
 * depend on that carry-over and keep one engine. Gains and targets set as integers count 16 to the
 * dB.
 */
#include "tests/engine/dynamics/listening.h"

namespace {

using test::Audio;
using test::PlainEngine;
using test::Signal;

// The amount of 10 is set in the constructor, so a test can still override it before the first
// play.
struct Leveler : PlainEngine {
  explicit Leveler(uint32_t sample_rate = 48000, uint32_t mode = MIVO_VR_MODE_MONO)
      : PlainEngine(sample_rate, mode) {
    mivo_vr_volume_leveler_enable_set(*this, 1);
    mivo_vr_volume_leveler_amount_set(*this, 10);
  }
};

// Takes its signal by value, so one generated noise can be reused at several levels, with the
// waveform the same in each.
Signal scaled(Signal signal, double db) {
  for (float& sample : signal) sample *= static_cast<float>(test::amplitude_from_db(db));
  return signal;
}

using VolumeLevelerRates = testing::TestWithParam<uint32_t>;
INSTANTIATE_TEST_SUITE_P(Rates, VolumeLevelerRates, test::kTableRates);

TEST_P(VolumeLevelerRates, CutsLoudNoiseRaisesQuietNoiseAndLeavesSilence) {
  Leveler silent(GetParam());
  EXPECT_EQ(test::peak(silent.play(Signal(silent.frames(0.2)))), 0);

  // Noise at 0 dB, so that the decibels given to scaled() are also the level of the result.
  const Signal full_scale = silent.pink(0, 2.5);
  const auto gain_after_20_seconds = [&](double level_db) {
    Leveler engine(GetParam());
    const Signal noise = scaled(full_scale, level_db);
    // Seven passes of 2.5 s make 17.5 s, and gain_of() plays the eighth on the same engine. It
    // measures the second half of that pass, from 18.75 to 20 s.
    for (int pass = 0; pass < 7; ++pass) engine.play(noise);
    return engine.gain_of(noise);
  };
  // The 40 dB between the two inputs shrink to about 14.5: -10 - 12 = -22 dB against -50 + 13.5 =
  // -36.5 dB.
  EXPECT_NEAR(gain_after_20_seconds(-10), -12, 1);
  EXPECT_NEAR(gain_after_20_seconds(-50), 13.5, 1);
}

TEST_P(VolumeLevelerRates, TheModelerKeepsTheBassAsTheVolumeFalls) {
  const auto gain_at = [&](double hz, bool modeler) {
    PlainEngine engine(GetParam());
    mivo_vr_volume_modeler_enable_set(engine, modeler);
    mivo_vr_ieq_enable_set(engine, !modeler);  // keeps the leveler's engine running
    mivo_vr_ieq_amount_set(engine, 0);
    // -480 is a volume of -30 dB. Without the modeler the 47 Hz tone falls by all of it; with the
    // modeler it falls by only about 18, while 1000 Hz still falls by about 30.
    mivo_vr_system_gain_set(engine, -480);
    return engine.gain_of(engine.tone(hz, -30, 0.5));
  };
  EXPECT_NEAR(gain_at(47, false), -30, 0.2);
  EXPECT_NEAR(gain_at(1000, true), -30, 2);
  EXPECT_NEAR(gain_at(47, true), -18, 2);
}

TEST(VolumeLeveler, FollowsItsSettings) {
  const Signal noise = PlainEngine().pink(-10, 2);
  const auto gain_with = [&](void (*set)(mivo_vr_state_s*, int32_t), int32_t value) {
    Leveler engine;
    set(engine, value);
    return engine.gain_of(noise);
  };
  // The reference for the checks below. This noise is loud enough to be cut, so a weaker leveler
  // shows as a higher gain.
  const double full = gain_with(mivo_vr_volume_leveler_amount_set, 10);
  EXPECT_GT(gain_with(mivo_vr_volume_leveler_amount_set, 0), full + 2);
  // -416 and -224 are -26 and -14 dB, each 6 dB from a starting target of -20, and the gain
  // follows one for one.
  EXPECT_NEAR(gain_with(mivo_vr_volume_leveler_out_target_set, -416), full - 6, 0.1);
  EXPECT_NEAR(gain_with(mivo_vr_volume_leveler_out_target_set, -224), full + 6, 0.1);
  EXPECT_NEAR(gain_with(mivo_vr_volmax_boost_set, 64), full + 4, 0.1);
  // The pregain adds 96 / 16 = 6 dB, of which the leveler takes some back, hence about 5.
  EXPECT_NEAR(gain_with(mivo_vr_pregain_set, 96), full + 5, 1.5);
  EXPECT_NEAR(gain_with(mivo_vr_volume_leveler_compressor_enable_set, 0), -0.7, 1);
  // The slow gain has barely begun.
  EXPECT_GT(gain_with(mivo_vr_volume_leveler_drc_enable_set, 0), full + 2);
}

TEST(VolumeLeveler, GlidesToANewInputTarget) {
  // With only the modeler on, at full volume, the gain is the distance between the two targets.
  PlainEngine engine;
  mivo_vr_volume_modeler_enable_set(engine, 1);
  const Signal tone = engine.tone(1500, -30, 0.04);
  // No gain at first means that the two targets start out equal. The new input target is -128 / 16
  // = -8 dB against an output target of -20, so the gain has to end at -12 dB.
  EXPECT_NEAR(engine.gain_of(tone), 0, 0.1);

  mivo_vr_volume_leveler_in_target_set(engine, -128);
  const Signal output = engine.play(engine.tone(1500, -30, 0.4));
  const auto gain_at = [&](double seconds) {
    // Measures a single block at the given time, since the gain is still moving and an average
    // over half the output would blur it. The tone is at -30 dB, so adding 30 turns the level into
    // a gain.
    return test::rms_db(test::Samples(output).subspan(engine.frames(seconds), engine.block())) + 30;
  };
  // Half of the 12 dB is covered after 0.125 s and all of it by 0.3 s; a jump to the new target
  // would fail the first check.
  EXPECT_NEAR(gain_at(0.125), -6, 0.5);
  EXPECT_NEAR(gain_at(0.3), -12, 0.1);
}

TEST(VolumeLeveler, LeavesTheBalanceOfTheChannelsAndOfTheHighestBins) {
  for (const auto& [channels, mode] : {std::pair{2u, MIVO_VR_MODE_STEREO}, {6u, MIVO_VR_MODE_5_1}}) {
    // Of the rates tested, 96000 is the one with bins above the last band; the range from 25 to 45
    // kHz looks at the top of the spectrum.
    Leveler engine(96000, mode);
    const Audio input = test::uncorrelated_noise(channels, -45, engine.frames(1));
    const Audio output = engine.run(input);
    // The first channel's gain from 16 to 23 kHz is the yardstick for the first and last channels,
    // both there and above. It must exceed 5 dB, or the balance would be checked while the leveler
    // did little.
    const double gain = engine.gain_db(output[0], input[0], 16000, 23000);
    EXPECT_GT(gain, 5);
    for (uint32_t channel : {0u, channels - 1}) {
      EXPECT_NEAR(engine.gain_db(output[channel], input[channel], 16000, 23000), gain, 1.5);
      EXPECT_NEAR(engine.gain_db(output[channel], input[channel], 25000, 45000), gain, 1.5);
    }
  }
}

TEST_P(VolumeLevelerRates, MetadataTakesThePlaceOfItsCurves) {
  // Fields here are whole dB, not sixteenths, and the curve's points are relative to the reference
  // level. Noise at -40 is 20 under the reference of -20, past the boost point at -15, and gets
  // its 6 dB of loudness, about 4.6 in level. At -23 it sits on the edge of the dead zone and gets
  // none. At -10 it is past the cut point at 8 and gets the -4, about -3.5 in level.
  const mivo_vr_drc_metadata_s metadata{.reference_level = -20,
                                        .boost_count = 1,
                                        .boost_points = {{-15, 6}},
                                        .dead_zone_low = -3,
                                        .dead_zone_high = 3,
                                        .cut_count = 1,
                                        .cut_points = {{8, -4}},
                                        .attack_time = 100,
                                        .release_time = 1000,
                                        .fast_attack_time = 10,
                                        .fast_release_time = 500};
  const Signal noise = PlainEngine(GetParam()).pink(0, 2);
  // The curve's gains are in loudness, of which a dB is worth less in level the quieter a band is.
  for (const auto& [level, gain] : {std::pair{-40, 4.6}, {-23, 0.0}, {-10, -3.5}}) {
    Leveler engine(GetParam());
    // The engine is given a pointer, so the metadata has to outlive the engines that play with it.
    engine.call.drc_metadata = &metadata;
    EXPECT_NEAR(engine.gain_of(scaled(noise, level)), gain, 0.7) << level;
  }
}

// From the lowest gain of an octave to the highest.
double reshaping_db(const PlainEngine& engine, const Signal& output, const Signal& input) {
  std::vector<double> gains;
  // Eight octaves, the last from 8 to 16 kHz, which just reaches half of the lowest rate. As the
  // result is a spread, a gain equal in all octaves counts as no reshaping.
  for (double hz = 62.5; hz <= 8000; hz *= 2) gains.push_back(engine.gain_db(output, input, hz, 2 * hz));
  return std::ranges::max(gains) - std::ranges::min(gains);
}

TEST_P(VolumeLevelerRates, TheIeqSettlesOnItsTargetAsFarAsItsAmountAndSteeringAllow) {
  // Plays nothing itself: it supplies the noise, the rate and the latency for measuring what other
  // engines put out.
  const PlainEngine plain(GetParam());
  const Signal pink = plain.pink(-30, 1.3);
  // The two octaves lie outside the target's bands at 600 and 3000 Hz, so a treble target of 160
  // should show as the full 10 dB of tilt.
  const auto tilt_db = [&](const Signal& output) {
    return plain.gain_db(output, pink, 4000, 8000) - plain.gain_db(output, pink, 250, 500);
  };
  const auto equalized = [&](const Signal& input, int32_t amount, int32_t treble,
                             int32_t steering = INT32_MAX) {
    PlainEngine engine(GetParam());
    const uint32_t frequencies[] = {600, 3000};
    const int32_t targets[] = {0, treble};
    // Steering is switched on in each run, and the default of INT32_MAX is full scale, which
    // leaves the amount in charge. The struct lives until play() has returned, as the engine holds
    // a pointer to it.
    const mivo_vr_content_steering_s values{.ieq = steering};
    engine.call.steering = &values;
    mivo_vr_mi_ieq_steering_enable_set(engine, 1);
    mivo_vr_ieq_enable_set(engine, 1);
    mivo_vr_ieq_amount_set(engine, amount);
    mivo_vr_ieq_bands_set(engine, 2, frequencies, targets);
    return engine.play(input);
  };
  // What has been brought to the target once has little left to correct.
  const Signal flat = equalized(pink, 16, 0);
  const double first_correction = reshaping_db(plain, flat, pink);
  EXPECT_GT(first_correction, 10);
  // The first output is fed to a new engine with the same flat target, which must reshape it less
  // than half as much.
  EXPECT_LT(reshaping_db(plain, equalized(flat, 16, 0), flat), first_correction / 2);
  EXPECT_NEAR(tilt_db(equalized(pink, 16, 160)), tilt_db(flat) + 10, 2.5);
  // Steering of 0 holds the equalizer back even at the amount of 16. An amount of 0 is judged more
  // strictly, by the error against the input once the latency is allowed for.
  EXPECT_LT(reshaping_db(plain, equalized(pink, 16, 0, 0), pink), 1);
  EXPECT_LT(test::match(equalized(pink, 0, 160), pink, plain.latency()).error_db, -50);
}

}  // namespace
