// What the public interface accepts and refuses, and the sample formats.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "engine/core/head_orientation.h"
#include "engine/core/pcm.h"
#include "engine/primitives/simd.h"
#include "tests/support/engine_rig.h"

// Declared by hand to match the definition in C. With C linkage the linker does not compare
// parameter types, so the two must be changed together.
extern "C" uint32_t process_one_block_from_c(void* persistent, void* scratch);

namespace test {
namespace {

// A descriptor that prepare may keep but must not read through.
mivo_vr_pcm_buffer_s channels(uint32_t count) { return {count, 1, MIVO_VR_FORMAT_FLOAT, nullptr}; }

TEST(Interface, RefusesUnsupportedConfigurationsWithoutWriting) {
  // UINT32_MAX extra channels must not wrap round to a small count when others are added.
  for (const mivo_vr_init_info_s& info :
       {plain_info(22050), plain_info(0), plain_info(48001),
        mivo_vr_init_info_s{.sample_rate = 48000, .max_objects = 160},
        mivo_vr_init_info_s{.sample_rate = 48000, .extra_channels = UINT32_MAX}}) {
    EXPECT_EQ(mivo_vr_query_memory(&info), 0u);
    EXPECT_EQ(mivo_vr_query_scratch(&info), 0u);
    // The memory is null, so a write ahead of the refusal would crash.
    EXPECT_EQ(mivo_vr_init(&info, nullptr), nullptr);
  }
}

TEST(Interface, ServesACallerWrittenInC) {
  const mivo_vr_init_info_s info = {.sample_rate = 48000};
  DirtyBlock persistent(mivo_vr_query_memory(&info)), scratch(mivo_vr_query_scratch(&info));
  EXPECT_EQ(process_one_block_from_c(persistent.get(), scratch.get()), 2u);
}

TEST(Interface, TakesOneToEightBlocksOfAKnownLayout) {
  Engine engine(plain_info(96000));
  for (uint32_t blocks : {0u, 9u, 1u << 22}) EXPECT_EQ(engine.prepare(channels(2), blocks), 0u);
  for (uint32_t blocks : {1, 8}) EXPECT_EQ(engine.prepare(channels(2), blocks), 2u);
  // The refusals come last, so that one is in force when process is called below with null
  // channels.
  for (uint32_t count : {0u, 3u, 4u, 12u, 13u, UINT32_MAX}) EXPECT_EQ(engine.prepare(channels(count)), 0u);

  // After a refusal, process leaves the output alone.
  engine.process(channels(2));
}

TEST(Interface, RefusesOrReplacesModesThatWereNotBuilt) {
  // Room for 12 inputs and the 11 outputs of the largest request.
  const int32_t matrix[12 * 11] = {};
  const struct {
    uint32_t path_mode, extended_bed, mode, outputs, expected;
  } kCases[] = {
      {0, 0, 8, 0, 0},  {0, 0, 9, 0, 0},   {1, 0, 12, 0, 0},  {0, 0, 13, 0, 0},
      {0, 1, 15, 2, 0}, {1, 1, 15, 2, 0},  {0, 1, 10, 0, 0},  {2, 0, 8, 0, 2},
      {2, 0, 10, 0, 6}, {2, 0, 11, 0, 8},  {2, 1, 15, 0, 2},  {0, 0, 14, 0, 2},
      {7, 0, 8, 0, 0},  {0, 0, 999, 0, 2}, {0, 0, 3, 10, 10}, {0, 0, 3, 11, 6},
  };
  for (const auto& [path_mode, extended_bed, mode, outputs, expected] : kCases) {
    mivo_vr_init_info_s info = plain_info(48000, path_mode);
    info.extended_bed = extended_bed;
    Engine engine(info);
    // The query must foretell what prepare returns once the mode is set.
    EXPECT_EQ(mivo_vr_output_mode_channels_get(engine, mode, outputs, outputs ? matrix : nullptr), expected)
        << "asked of mode " << mode << " in path mode " << path_mode;
    mivo_vr_output_mode_set(engine, mode, outputs, outputs ? matrix : nullptr);
    EXPECT_EQ(engine.prepare(channels(2)), expected) << "mode " << mode << " in path mode " << path_mode;
  }
}

TEST(Interface, WhatIsSetDuringAHoldWaitsForItsEnd) {
  Engine engine;
  const Audio input = uncorrelated_noise(2, -20, 4096);
  const double level = rms_db(settled(engine.run(input)[0]));
  mivo_vr_commit_hold(engine, 1);
  mivo_vr_system_gain_set(engine, -96);
  // The run under the hold still has the old level; the -96 / 16 = -6 dB appear only in the run
  // after its end.
  EXPECT_NEAR(rms_db(settled(engine.run(input)[0])), level, 0.1);
  mivo_vr_commit_hold(engine, 0);
  EXPECT_NEAR(rms_db(settled(engine.run(input)[0])), level - 6, 0.1);
}

TEST(Interface, ReturnsTheCallersSteeringOnlyWhenItIsComplete) {
  Engine engine;
  const Audio block(2, Signal(256));
  mivo_vr_content_steering_s steering = {INT32_MAX, 0x40000000, INT32_MIN, -1, 0x100};
  engine.call.steering = &steering;
  engine.run(block);
  // With this record the engine reports INT32_MAX instead of steering of the caller's.
  EXPECT_EQ(engine.steering.back().ieq, INT32_MAX);

  // The rig still points to this record, so the next run sees the change. The whole record must
  // then come back byte for byte, extreme values included.
  steering.surround_compressor = 0;
  engine.run(block);
  EXPECT_EQ(std::memcmp(&engine.steering.back(), &steering, sizeof steering), 0);
}

TEST(Interface, AChannelThatReturnsStartsFromSilence) {
  Engine engine(plain_info(48000, 1));
  // Leaves noise in the filter history of channel 4, which is absent from the stereo input that
  // follows. If that history survived, the silent 6 channels would bring its tail back.
  engine.run(only_in(4, 6, white_noise(-20, 2048)));
  // Long enough for the synthesis filters to ring out.
  engine.run(Audio(2, Signal(2048)));
  EXPECT_EQ(peak(engine.run(Audio(6, Signal(1024)))), 0);
}

TEST(Interface, ResetCutsTheInputFiltersShort) {
  const auto ring_out_db = [](bool reset) {
    Engine engine;
    engine.run(uncorrelated_noise(2, -20, 2048));
    if (reset) mivo_vr_reset(engine);
    // Only the last 128 of the 512 silent frames are measured, leaving out the start, where a tail
    // is heard even after a reset.
    return rms_db(Samples(engine.run(Audio(2, Signal(512)))[0]).subspan(384));
  };
  EXPECT_LT(ring_out_db(true), ring_out_db(false) - 20);
}

TEST(Interface, NeitherHeedsNorChangesTheCallersFloatMode) {
  const Audio input = uncorrelated_noise(2, -20, 1024);
  const Audio expected = Engine().run(input);
  // Set after the reference run, so the second engine is built and run wholly under upward
  // rounding and must still give the same samples.
  std::fesetround(FE_UPWARD);
  const mivo::FloatControl mode = mivo::float_control_get();
  const Audio output = Engine().run(input);
  const mivo::FloatControl after = mivo::float_control_get();
  // Restored before the checks, so that neither they nor later tests run in the changed mode.
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(after, mode);
  EXPECT_TRUE(output == expected);
}

// Two blocks a call of interleaved audio, of which the output descriptor takes the first `kept` channels.
template <typename In, typename Out>
void expect_interleaved(uint32_t in_format, double in_scale, uint32_t out_format, double out_scale,
                        uint32_t count, uint32_t kept) {
  constexpr size_t kFrames = 2048, kCall = 512;
  Audio audio = uncorrelated_noise(count, -20, kFrames);
  std::vector<In> in(kFrames * count);
  std::vector<Out> out(kFrames * kept);
  for (size_t i = 0; i < in.size(); ++i) {
    float& sample = audio[i % count][i / count];
    in[i] = static_cast<In>(sample * in_scale);
    // The reference engine gets the value that the format could hold: 0.1 in 16 bits is 3276.8,
    // stored as 3276 and read back as about 0.09998.
    sample = static_cast<float>(in[i] / in_scale);
  }

  Engine engine, reference;
  // The mode matches the input, so that prepare returns as many channels as went in.
  for (Engine* each : {&engine, &reference})
    each->set_mode(count == 6 ? MIVO_VR_MODE_5_1 : MIVO_VR_MODE_STEREO);
  for (size_t start = 0; start < kFrames; start += kCall) {
    std::vector<void*> from, to;
    // Each pointer marks its channel's first sample within the interleaved frame, and the stride
    // then steps over the other channels.
    for (uint32_t channel = 0; channel < count; ++channel) from.push_back(&in[start * count + channel]);
    for (uint32_t channel = 0; channel < kept; ++channel) to.push_back(&out[start * kept + channel]);
    const auto from_before = from, to_before = to;
    ASSERT_EQ(engine.prepare({count, count, in_format, from.data()}, 2), count);
    engine.process({kept, kept, out_format, to.data()});
    // The engine must not advance the caller's own pointers.
    EXPECT_TRUE(from == from_before && to == to_before);
  }
  const Audio expected = reference.run(audio);
  // Integers may be off by one step from rounding; floating-point output must match exactly.
  const double tolerance = std::is_integral_v<Out> ? 1 : 0;
  for (size_t i = 0; i < out.size(); ++i)
    ASSERT_NEAR(out[i], expected[i % kept][i / kept] * out_scale, tolerance) << i;
}

TEST(SampleFormats, AllCarryTheSameAudio) {
  expect_interleaved<int16_t, int16_t>(MIVO_VR_FORMAT_INT16, 0x1p15, MIVO_VR_FORMAT_INT16, 0x1p15, 2, 2);
  expect_interleaved<int32_t, int32_t>(MIVO_VR_FORMAT_LONG, 0x1p31, MIVO_VR_FORMAT_INT32, 0x1p31, 6, 6);
  // LONG and INT32 swap places between these two lines, so each is both read and written.
  expect_interleaved<int32_t, int32_t>(MIVO_VR_FORMAT_INT32, 0x1p31, MIVO_VR_FORMAT_LONG, 0x1p31, 6, 2);
  expect_interleaved<float, double>(MIVO_VR_FORMAT_INTERNAL, 1, MIVO_VR_FORMAT_DOUBLE, 1, 2, 1);
}

TEST(SampleFormats, AnUnconvertedInputIsSilence) {
  Engine engine;
  // The input is loud and the output starts at 9, so a peak of 0 proves that silence was written,
  // not that nothing was.
  Signal in(1024, 0.5f), out(1024, 9);
  void *from = in.data(), *to = out.data();
  ASSERT_EQ(engine.prepare({1, 1, MIVO_VR_FORMAT_BYTE, &from}, 4), 2u);
  engine.process({1, 1, MIVO_VR_FORMAT_FLOAT, &to});
  EXPECT_EQ(peak(out), 0);
}

TEST(SampleFormats, IntegersRoundAndSaturate) {
  // Full scale both ways, far above it, then halves of a 16-bit step: 0.5 goes to 0 and 1.5 to 2,
  // the even neighbours. The last is 1.5 steps of 32 bits.
  float samples[8] = {1, -1, 7, 0.5f / 32768, 1.5f / 32768, 0x3p-32f};
  float* row = samples;
  const mivo::mivo_vr_float_matrix_s staging = {1, 8, &row, 1, 8};
  const auto written = [&]<typename T>(T, uint32_t format, uint32_t stride) {
    std::vector<T> out(8 * stride), kept;
    void* pointer = out.data();
    const mivo_vr_pcm_buffer_s buffer = {1, stride, format, &pointer};
    mivo::pcm_from_float(&staging, &buffer);
    for (uint32_t i = 0; i < 6; ++i) kept.push_back(out[i * stride]);
    return kept;
  };
  EXPECT_EQ(written(int16_t{}, MIVO_VR_FORMAT_INT16, 2),
            (std::vector<int16_t>{32767, -32768, 32767, 0, 2, 0}));
  EXPECT_EQ(written(int32_t{}, MIVO_VR_FORMAT_INT32, 1),
            (std::vector{INT32_MAX, INT32_MIN, INT32_MAX, 32768, 98304, 1}));
  // Samples that are not adjacent are rounded to the even neighbour, so 1.5 gives 2 here and 1
  // above.
  EXPECT_EQ(written(int32_t{}, MIVO_VR_FORMAT_INT32, 3).back(), 2);
}

TEST(HeadOrientation, ComposesYawPitchAndRoll) {
  using Matrix = std::array<int32_t, 9>;
  const auto rotation = [](std::array<int32_t, 3> angles) {
    mivo::head_orientation_s head;
    mivo::head_orientation_update(&head, angles.data());
    return head.rotation;
  };
  // 16384 stands for 1 and 128 units for a degree, so these are 45, 22.5 and -11.25 degrees. The
  // first entry is cos 45 * cos 22.5 = 0.6533, or 10703.
  EXPECT_EQ(rotation({5760, 2880, -1440}),
            (Matrix{10703, 12228, -2088, -10703, 10498, 6608, 6270, -2953, 14846}));
  // The angle stops at a half turn; wrapped round, it would come to about 136 degrees.
  EXPECT_EQ(rotation({INT32_MAX, 0, 0}), (Matrix{-16384, 0, 0, 0, -16384, 0, 0, 0, 16384}));
}

}  // namespace
}  // namespace test
