// The engine with nothing to do: it must be a delay and no more, whatever it is fed and wherever it lives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/engine_rig.h"

namespace test {
namespace {

// Feeds noise, tones and extreme samples to a whole engine, mostly comparing what comes out with
// the input shifted by engine.latency(). The suite's parameter is a sample rate, which the
// instantiation takes from kRates. An engine carries state from one run to the next, and some
// tests build on that: silence separates loud bursts, and ordinary audio follows broken samples
// through the same engine.
class Passthrough : public testing::TestWithParam<uint32_t> {};

TEST_P(Passthrough, IsADelayOfTwoBlocks) {
  for (uint32_t path_mode : {0, 1, 2}) {
    Engine engine(plain_info(GetParam(), path_mode));
    const Audio input = uncorrelated_noise(2, -26, 48 * engine.block());
    const Audio output = engine.run(input);
    ASSERT_EQ(output.size(), 2u);
    for (uint32_t channel : {0, 1}) {
      const Match fit = match(output[channel], input[channel], engine.latency());
      EXPECT_NEAR(db_from_amplitude(fit.gain), 0, 0.05) << "path mode " << path_mode;
      EXPECT_LT(fit.error_db, -65) << "path mode " << path_mode;
    }
  }
}

TEST_P(Passthrough, NeverExceedsFullScale) {
  for (uint32_t path_mode : {0, 1}) {
    Engine engine(plain_info(GetParam(), path_mode));
    mivo_vr_regulator_enable_set(engine, 0);
    const size_t frames = 16 * engine.block();
    const float height = static_cast<float>(amplitude_from_db(24));
    for (const Signal& burst :
         {white_noise(24, frames), sine(60, 21, frames, engine.rate()), impulse(height, frames, 77)}) {
      const double loudest = peak(engine.run(only_in(1, 2, burst)));
      EXPECT_LE(loudest, 1.0);
      // The lower bound keeps a muted output from passing.
      EXPECT_GT(loudest, 0.2);
      // As much silence as burst, so that the delayed end of one burst is not measured with the
      // next.
      engine.run(Audio(2, Signal(frames)));
    }
  }
}

TEST_P(Passthrough, DoesNotDependOnWhatItsMemoryHeldOrOnTheCallLength) {
  // Eight blocks, so that the last render below takes the whole input in a single call.
  const Audio input = uncorrelated_noise(2, -20, 8 * block_length(GetParam()));
  const auto render = [&](uint8_t fill, uint32_t blocks_per_call) {
    Engine engine(plain_info(GetParam()), fill);
    engine.set_mode(MIVO_VR_MODE_7_1_2);
    mivo_vr_bass_extraction_enable_set(engine, 1);
    mivo_vr_height_filter_mode_set(engine, 1);
    mivo_vr_channel_equalizer_enable_set(engine, 1);
    return engine.run(input, blocks_per_call);
  };
  const Audio expected = render(0, 1);
  // Four bytes of 0xFF read as a float are a NaN, so an unset sample or coefficient would spread;
  // 0x41 gives an ordinary number, about 12.
  EXPECT_TRUE(render(0xFF, 1) == expected);
  EXPECT_TRUE(render(0x41, 8) == expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, Passthrough, testing::ValuesIn(kRates), testing::PrintToStringParamName());

TEST(WildSamples, LeaveNoTrace) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  Engine engine;
  Audio wild = uncorrelated_noise(2, -26, engine.frames(0.05));
  // 3e38 is finite but close to the largest float, about 3.4e38: a small gain or a square
  // overflows it.
  const float samples[] = {NAN, kInfinity, -kInfinity, 3e38f, -1e20f};
  for (size_t i = 0; i < std::size(samples); ++i) wild[i % 2][300 * i + 7] = samples[i];
  EXPECT_LE(peak(engine.run(wild)), 1.0);

  // Six seconds through the same engine, of which the last 0.2 are compared, leave time to
  // recover.
  const Audio input = uncorrelated_noise(2, -26, engine.frames(6));
  const Audio output = engine.run(input);
  const size_t tail = engine.frames(0.2);
  const Match fit = match(Samples(output[0]).last(tail), Samples(input[0]).last(tail), engine.latency());
  EXPECT_NEAR(db_from_amplitude(fit.gain), 0, 0.05);
  EXPECT_LT(fit.error_db, -60);
}

TEST(Gains, SystemGainAndCalibrationBoostAddUp) {
  const struct {
    int32_t system, calibration;
    // Both settings count sixteenths of a dB: -96 and 48 give -6 + 3 = -3. The last two rows go
    // out of range: large values stop at 42 dB together, and a negative boost counts as 0.
    double expected_db;
  } kCases[] = {{-96, 0, -6}, {96, 0, 6}, {-96, 48, -3}, {9999, 9999, 42}, {-1000, -5, -62.5}};
  for (uint32_t rate : {48000, 96000}) {
    for (const auto& [system, calibration, expected_db] : kCases) {
      Engine engine(plain_info(rate));
      mivo_vr_system_gain_set(engine, system);
      mivo_vr_calibration_boost_set(engine, calibration);
      // At -70 dB even the 42 dB case stays far below full scale.
      const Audio input = uncorrelated_noise(2, -70, 16 * engine.block());
      const Match fit = match(engine.run(input)[0], input[0], engine.latency());
      EXPECT_NEAR(db_from_amplitude(fit.gain), expected_db, 0.05);
      EXPECT_LT(fit.error_db, -60);
    }
  }
}

}  // namespace
}  // namespace test
