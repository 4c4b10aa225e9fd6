// What must hold of the engine with every module built and at work, on every road through the chain.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>

#include "engine/primitives/simd.h"
#include "tests/support/fullest_chain.h"
#include "tests/support/object_scene.h"
#include "tests/support/random_settings.h"
#include "tests/support/tuning.h"

namespace test {
namespace {

constexpr uint32_t kAdvanced = MIVO_VR_MODE_ADVANCED_SPEAKERS;

Audio excerpt(const Engine& engine, uint32_t channels, size_t blocks) {
  Audio audio = programme(channels, engine.rate());
  for (Signal& signal : audio) signal.resize(blocks * engine.block());
  return audio;
}

// Every layout, and objects with a mapped pair where the rate allows them, in one mode after the other.
std::vector<Audio> tour(const mivo_vr_init_info_s& info, uint8_t fill) {
  Engine engine(info, fill);
  enable_every_module(engine);
  ObjectScene scene(kFullestObjects);
  for (uint32_t object = 0; object < kFullestObjects; ++object)
    scene.place_on_circle(object, 0.15 * object, object % 2);
  const uint32_t pair[] = {4, 1};
  const mivo_vr_channel_map_s map = {pair, 2};
  engine.call.channel_map = &map;

  std::vector<Audio> outputs;
  uint32_t step = 0;
  const auto play = [&](uint32_t channels, const side_metadata_frame_s* objects) {
    engine.call.object_metadata = objects;
    outputs.push_back(engine.run(uncorrelated_noise(channels, -30, 2 * engine.block(), ++step)));
  };
  for (const uint32_t mode : served_modes(info)) {
    set_any_mode(engine, mode);
    mivo_vr_bass_extraction_enable_set(engine, (mode + info.extended_bed) % 2);
    mivo_vr_channel_map_mode_set(engine, static_cast<int32_t>(mode % 3));
    for (const uint32_t channels : {2, 1, 6, 8, 10}) play(channels, nullptr);
    engine.call.height_layout = !engine.call.height_layout;
    if (info.sample_rate <= 48000) play(kFullestObjects, &scene.frame);
  }
  return outputs;
}

TEST(WholeChain, DoesNotDependOnWhatItsMemoryHeld) {
  for (const mivo_vr_init_info_s& info :
       {fullest_info(48000, false), fullest_info(32000, true), fullest_info(88200, false),
        fullest_info(192000, true), fullest_info(44100, false, 1)}) {
    SCOPED_TRACE(info.sample_rate);
    const std::vector<Audio> expected = tour(info, 0);
    EXPECT_GT(peak(expected.back()), 0.001);
    // NaN shows what is read, and a number what a comparison would let through.
    for (const uint8_t fill : {uint8_t{0xFF}, uint8_t{0x41}}) EXPECT_TRUE(tour(info, fill) == expected);
  }
}

class WholeChainModes : public testing::TestWithParam<uint32_t> {};

TEST_P(WholeChainModes, RecoversFromWildSamples) {
  const auto render = [](bool disturbed) {
    Engine engine(fullest_info(32000, GetParam() == kAdvanced));
    enable_every_module(engine);
    set_any_mode(engine, GetParam());
    Audio start = excerpt(engine, 2, 32);
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const float wild[] = {NAN, kInfinity, -kInfinity, 3e38f, -1e20f};
    for (size_t i = 0; disturbed && i < std::size(wild); ++i) start[i % 2][300 * i + 7] = wild[i];
    EXPECT_LE(peak(engine.run(start)), 1.0);

    // Fifteen seconds: the leveler takes the limited samples for a loud passage, and is slow to let go.
    Audio output;
    for (int pass = 0; pass < 5; ++pass) {
      output = engine.run(programme(2, engine.rate()));
      EXPECT_LE(peak(output), 1.0);
    }
    return output;
  };
  const Audio expected = render(false), output = render(true);
  for (const uint32_t channel : {0, 1}) {
    const Match fit = match(settled(output[channel]), settled(expected[channel]), 0);
    EXPECT_NEAR(db_from_amplitude(fit.gain), 0, 0.75);
    EXPECT_LT(fit.error_db, -40);
  }
}

// With the leveler on, it is the leveler that applies a cut; no road around it may miss that.
TEST_P(WholeChainModes, FollowsTheSystemGainOnEveryRoad) {
  const auto level_db = [](int32_t system_gain) {
    Engine engine(fullest_info(48000, GetParam() == kAdvanced));
    const mivo_vr_content_steering_s half = {INT32_MAX, INT32_MAX, 0, 0, 1 << 30};
    engine.call.steering = &half;
    set_any_mode(engine, GetParam(), 2);
    mivo_vr_volume_leveler_enable_set(engine, 1);
    mivo_vr_volmax_boost_set(engine, 0);
    mivo_vr_dynamic_speaker_optimization_amount_set(engine, 0);
    mivo_vr_mi_virtualizer_steering_enable_set(engine, 1);
    mivo_vr_system_gain_set(engine, system_gain);
    return rms_db(settled(engine.run(excerpt(engine, 2, 64))[0]));
  };
  EXPECT_NEAR(level_db(-40 * 16) - level_db(-10 * 16), -30, 0.1);
}

TEST_P(WholeChainModes, PlaysNothingOldWhenItReturns) {
  Engine engine(fullest_info(48000, GetParam() == kAdvanced));
  enable_every_module(engine);
  set_any_mode(engine, GetParam());
  engine.run(excerpt(engine, 8, 24));
  engine.set_mode(MIVO_VR_MODE_MONO);
  engine.run(Audio(2, Signal(48 * engine.block())));
  set_any_mode(engine, GetParam());
  EXPECT_LT(peak(engine.run(Audio(8, Signal(16 * engine.block())))), 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeChainModes, testing::Values(7, 9, 11, 13, kAdvanced),
                         testing::PrintToStringParamName());

// The control word without x86's record of past exceptions, which any arithmetic may add to.
mivo::FloatControl float_mode() {
  constexpr mivo::FloatControl kExceptionFlags = 0x3F;
  return mivo::float_control_get() & ~kExceptionFlags;
}

// Makes every kind of call, accepted and refused, and looks at the mode after each.
void expect_float_mode_kept() {
  const mivo::FloatControl mode = float_mode();
  const auto check = [&](const char* call) { ASSERT_EQ(float_mode(), mode) << "after " << call; };
  const Tuning tuning(tuning_payload("headphones"));
  check("loading a tuning");
  {
    Engine engine(fullest_info(48000, false));
    check("the queries and init");
    std::mt19937 random(1);
    for (int call = 0; call < 1000; ++call) {
      call_any_setter(engine, random);
      check("a setter or getter");
    }
    for (const uint32_t output_mode : {kAdvanced, uint32_t{MIVO_VR_MODE_HEADPHONES}}) {
      engine.set_mode(output_mode);
      for (const uint32_t channels : {3, 2}) {
        engine.prepare({channels, 1, MIVO_VR_FORMAT_FLOAT, nullptr});
        check("prepare");
      }
      if (output_mode == kAdvanced) engine.process({});
      check("process after a refusal");
    }
    engine.run(Audio(2, Signal(256, 0.1f)));
    check("process");
    mivo_vr_reset(engine);
    check("reset");
  }
  check("close");
}

TEST(FloatMode, IsAsTheCallerHadItAfterEveryCall) {
  expect_float_mode_kept();
  // A caller that flushes denormals as the engine does, but rounds in its own way.
  const mivo::ScopedFloatMode flushing;
  std::fesetround(FE_TOWARDZERO);
  expect_float_mode_kept();
  std::fesetround(FE_TONEAREST);
}

}  // namespace
}  // namespace test
