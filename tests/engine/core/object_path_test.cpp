// Object input, heard through the whole engine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "engine/core/base/geometry.h"
#include "engine/core/objects/drc_metadata_queue.h"
#include "tests/support/engine_rig.h"
#include "tests/support/measured_head.h"
#include "tests/support/object_scene.h"
#include "tests/support/tuning.h"

namespace {

using namespace mivo;
using namespace test;

constexpr size_t kBlock = 256;
constexpr double kToneDb = -26;

mivo_vr_init_info_s object_info(uint32_t objects, bool extended_bed = false, uint32_t rate = 48000) {
  mivo_vr_init_info_s info = headphone_info(rate, extended_bed ? 0 : 1);
  info.max_objects = objects;
  info.extra_channels = 6;
  info.extended_bed = extended_bed;
  return info;
}

// An engine that takes its input as objects. The call keeps a pointer to the scene's frame, so the
// scene must outlive the engine, and a change made to the scene between two calls reaches the next
// one without a new assignment. The surround decoder is off until a test turns it on.
struct ObjectEngine : Engine {
  ObjectEngine(const ObjectScene& scene, uint32_t mode, const mivo_vr_init_info_s& info, uint8_t fill = 0xFF)
      : Engine(info, fill) {
    set_mode(mode);
    mivo_vr_surround_decoder_enable_set(*this, 0);
    call.object_metadata = &scene.frame;
  }
  ObjectEngine(const ObjectScene& scene, uint32_t mode)
      : ObjectEngine(scene, mode, object_info(scene.frame.object_count)) {}

  // Calls `direct` with the first block of each call, ahead of that call.
  Audio play(const Audio& input, const std::function<void(size_t)>& direct, uint32_t blocks_per_call = 1) {
    Audio output;
    // The input must hold a multiple of blocks_per_call blocks, or the last piece would read past
    // the end of the signals. 24 blocks at 4 per call make 6 calls, with `direct` seeing 0, 4, 8
    // and so on.
    for (size_t block = 0; block < input[0].size() / kBlock; block += blocks_per_call) {
      direct(block);
      Audio piece;
      for (const Signal& signal : input)
        piece.emplace_back(&signal[block * kBlock], &signal[block * kBlock] + blocks_per_call * kBlock);
      piece = run(piece, blocks_per_call);
      output.resize(piece.size());
      for (size_t channel = 0; channel < piece.size(); ++channel)
        output[channel].insert(output[channel].end(), piece[channel].begin(), piece[channel].end());
    }
    return output;
  }
};

Signal tone(size_t blocks, double hz = 1500) { return sine(hz, kToneDb, blocks * kBlock, 48000); }

double gain_db(const Signal& output, double hz = 1500) {
  return tone_db(settled(output), hz, 48000) - kToneDb;
}

// Every output that `gains` does not list must be silent.
void expect_gains(const Audio& output, const std::map<uint32_t, double>& gains, double hz = 1500) {
  for (uint32_t channel = 0; channel < output.size(); ++channel) {
    if (gains.contains(channel)) {
      EXPECT_NEAR(gain_db(output[channel], hz), gains.at(channel), 0.05) << "output " << channel;
    } else {
      EXPECT_LT(gain_db(output[channel], hz), -60) << "output " << channel;
    }
  }
}

// The search starts from the full length, so equal outputs give the number of blocks. In 24
// blocks, a first difference at sample 3400 gives block 13, and none gives 24.
size_t first_differing_block(const Audio& a, const Audio& b) {
  size_t first = a[0].size();
  for (size_t channel = 0; channel < a.size(); ++channel) {
    const auto at = std::ranges::mismatch(a[channel], b[channel]).in1;
    first = std::min(first, static_cast<size_t>(at - a[channel].begin()));
  }
  return first / kBlock;
}

TEST(Objects, SoundFromTheSpeakersAroundThem) {
  // x runs from left to right, y from front to back and z upwards, from 0 to 1. A place at a
  // speaker must sound from that one alone; halfway between two, each gets half the power, 3.01 dB
  // down. The extended bed has a pair at y = 0.5, which moves the rear pair from outputs 4 and 5
  // to 6 and 7.
  const struct {
    bool extended_bed;
    double x, y, z;
    std::map<uint32_t, double> gains;
  } kCases[] = {
      {false, 0, 0, 0, {{0, 0}}},
      {false, 1, 0, 0, {{1, 0}}},
      {false, 0.5, 0, 0, {{2, 0}}},
      {false, 0, 1, 0, {{4, 0}}},
      {false, 1, 1, 0, {{5, 0}}},
      {false, 0.24, 0.5, 1, {{6, 0}}},
      {false, 0.76, 0.5, 1, {{7, 0}}},
      {false, 0.25, 0, 0, {{0, -3.01}, {2, -3.01}}},
      {false, 0, 0, 0.5, {{0, -3.01}, {6, -3.01}}},
      {true, 0, 0.5, 0, {{4, 0}}},
      {true, 1, 1, 0, {{7, 0}}},
      {true, 0, 0.75, 0, {{4, -3.01}, {6, -3.01}}},
  };
  for (const auto& [extended_bed, x, y, z, gains] : kCases) {
    SCOPED_TRACE(testing::Message() << x << " " << y << " " << z);
    ObjectScene scene(1);
    scene.place(0, x, y, z);
    ObjectEngine engine(scene, extended_bed ? MIVO_VR_MODE_7_1_2 : MIVO_VR_MODE_5_1_2,
                        object_info(1, extended_bed));
    expect_gains(engine.run({tone(12)}), gains);
  }
}

// 13 objects fill three groups of the mixing loop and leave one over.
TEST(Objects, AreMixedWithTheirGainsAndTheLatencyOfChannels) {
  for (const uint32_t rate : {32000u, 44100u, 48000u}) {
    ObjectScene scene(13);
    const Audio input = uncorrelated_noise(13, -35, 24 * kBlock);
    Audio expected(3, Signal(input[0].size()));
    for (uint32_t object = 0; object < 13; ++object) {
      // The remainder by 3 picks left, right or centre in the order of outputs 0, 1 and 2, so
      // `expected` can use the same index.
      scene.place(object, std::array{0.0, 1.0, 0.5}[object % 3], 0);
      // A gain of 4096 is unity. Object 0 gets -2048, or -0.5, object 4 gets 0 and object 12 gets
      // 4096, or 1, the same values as object / 8 - 0.5 below.
      scene.record(object).gain = static_cast<int16_t>(512 * object - 2048);
      for (size_t i = 0; i < input[0].size(); ++i)
        expected[object % 3][i] += input[object][i] * (static_cast<float>(object) / 8 - 0.5f);
    }
    ObjectEngine engine(scene, MIVO_VR_MODE_5_1_2, object_info(13, false, rate));
    const Audio output = engine.run(input, 3);
    for (uint32_t channel = 0; channel < 3; ++channel) {
      const Match fit = match(settled(output[channel]), settled(expected[channel]), engine.latency());
      EXPECT_NEAR(fit.gain, 1, 0.005);
      EXPECT_LT(fit.error_db, -65);
    }
  }
}

constexpr size_t kTurn = 384;  // blocks: two seconds

Audio circle(uint32_t mode, const Signal& signal, bool is_panned = false) {
  ObjectScene scene(1);
  scene.frame.has_element_modes = is_panned;
  // The ramp fills the whole block, so one position is reached just as the next is set and the
  // path has no jumps or stops.
  scene.frame.update_points[0].ramp_length = kBlock;
  return ObjectEngine(scene, mode).play({signal}, [&](size_t block) {
    scene.place_on_circle(0, static_cast<double>(block) / kTurn);
  });
}

TEST(Objects, KeepTheirEnergyWhileCircling) {
  // Each stretch is the same piece of noise, so that only the position tells them apart.
  constexpr int kStretches = 24, kDegrees = 360 / kStretches;
  // 384 / 24 = 16 blocks, or 4096 samples, for every 15 degrees. The noise is one stretch longer
  // than the turn, because the last window reaches past the full turn.
  constexpr size_t kStretch = kTurn / kStretches * kBlock;
  const Signal piece = pink_noise(kToneDb, kStretch, 48000);
  Signal noise;
  while (noise.size() < (kStretches + 1) * kStretch) noise.insert(noise.end(), piece.begin(), piece.end());
  const Audio bed = circle(MIVO_VR_MODE_5_1_2, noise), filtered = circle(MIVO_VR_MODE_HEADPHONES, noise),
              panned = circle(MIVO_VR_MODE_HEADPHONES, noise, true);

  // A real head takes in 3 dB less from behind than from the side, and the filters are to do the same.
  std::vector<double> above_head;
  for (int stretch = 1; stretch <= kStretches; ++stretch) {
    // Centres the window on the moment the object passes the stretch's angle, two blocks late for
    // the latency. For stretch 1 it starts at 4096 - 2048 + 512 = 2560 and has its middle 512
    // after sample 4096, where 15 degrees are reached. As the noise repeats every kStretch
    // samples, the window holds one whole piece wherever it starts.
    const size_t first = stretch * kStretch - kStretch / 2 + 2 * kBlock;
    EXPECT_NEAR(total_db(bed, first, kStretch), rms_db(piece), 0.1) << stretch;
    EXPECT_NEAR(total_db(panned, first, kStretch), rms_db(piece), 0.1) << stretch;
    // The angle is folded to at most 180 degrees, as the sum of both ears is the same on either
    // side: stretch 20 becomes 4 * 15 = 60.
    const Audio head = at_ears(piece, Signal(kStretch), std::min(stretch, kStretches - stretch) * kDegrees);
    above_head.push_back(total_db(filtered, first, kStretch) - total_db(head, 0, kStretch));
  }
  // Only the spread is bounded; a level offset common to the whole circle is allowed.
  EXPECT_LT(std::ranges::max(above_head) - std::ranges::min(above_head), 1);
}

TEST(Objects, MakeNoClickWhileCircling) {
  for (const uint32_t mode : {MIVO_VR_MODE_5_1_2, MIVO_VR_MODE_HEADPHONES}) {
    double loudest = -400;
    for (const Signal& output : circle(mode, tone(392, 500))) {
      // A steady 500 Hz tone has nothing above 1500 Hz, so energy found there comes from the
      // moving gains. The windows overlap by half, lest a click at the edge of one go unseen, and
      // the first eight blocks are left out because the tone's start is itself a step.
      for (size_t first = 8 * kBlock; first + 4 * kBlock <= output.size(); first += 2 * kBlock)
        loudest = std::max(loudest, band_db(Samples(output).subspan(first, 4 * kBlock), 1500, 20000, 48000));
    }
    EXPECT_LT(loudest - kToneDb, -55) << mode;
  }
}

TEST(Objects, GlideOverTheRampOfTheirUpdatePoint) {
  constexpr size_t kStart = 1024, kRamp = 768;
  ObjectScene scene(1, 2);
  scene.record(0, 1).x = 32767;
  // The offset counts in units of 32 samples, the ramp in samples: 1024 / 32 = 32.
  scene.frame.update_points[1] = {kStart / 32, kRamp};
  ObjectEngine engine(scene, MIVO_VR_MODE_5_1_2);
  const Audio output = engine.run({tone(8)}, 8);
  for (const double share : {-0.25, 0.25, 0.5, 0.6}) {
    const auto middle = static_cast<size_t>(static_cast<double>(kStart + engine.latency()) + share * kRamp);
    // 64 samples are two periods of the 1500 Hz tone, so the level does not depend on the phase at
    // which the window starts.
    const double right = amplitude_from_db(total_db({output[kRight]}, middle - 32, 64) - kToneDb);
    // The gains glide straight from left to right and do not follow the object past the centre: an
    // object placed at x = 0.25 would be silent on the right, yet a quarter into the ramp 0.25 is
    // expected. The share of -0.25 lies ahead of the ramp and must give 0.
    EXPECT_NEAR(right, std::max(share, 0.0), 0.06);
  }
}

TEST(Objects, AreMutedAndWokenAtTheSampleOfTheirUpdate) {
  constexpr size_t kOff = 4 * kBlock + 100, kOn = 10 * kBlock + 40;
  const Signal noise = white_noise(kToneDb, 16 * kBlock);
  for (const uint32_t mode : {MIVO_VR_MODE_STEREO, MIVO_VR_MODE_HEADPHONES}) {
    SCOPED_TRACE(mode);
    // The samples from `first` to `end` of the object on the left change their sign. It is panned, and so has
    // no room's tail. The object on the right plays on.
    const auto play = [&](size_t first, size_t end, float right_gain = 0) {
      ObjectScene scene(2);
      scene.place(1, 1, 0);
      scene.frame.has_element_modes = 1;
      Audio input = {noise, noise};
      // Where the object is muted, the sign of its samples cannot matter. Comparing outputs with
      // and without the change finds the ends of the muting to the sample, which a level
      // measurement could not.
      for (size_t i = first; i < end; ++i) input[0][i] = -input[0][i];
      for (float& sample : input[1]) sample *= right_gain;
      return ObjectEngine(scene, mode).play(input, [&](size_t block) {
        const bool is_off = block >= kOff / kBlock && block < kOn / kBlock;
        scene.record(0).inactive = is_off;
        // The state in a block's frame begins at base_offset within that block. Block 4 mutes the
        // object from sample 100, block 10 wakes it from sample 40, and the blocks between repeat
        // the state with the same offset.
        scene.frame.base_offset = block < kOff / kBlock ? 0 : (is_off ? kOff : kOn) % kBlock;
      });
    };
    const Audio output = play(0, 0);
    EXPECT_TRUE(play(kOff, kOn) == output);
    // The check above shows that the muting covers the whole stretch, this one and the next that
    // it takes in no neighbouring sample.
    EXPECT_FALSE(play(kOff - 1, kOff) == output);
    EXPECT_FALSE(play(kOn, kOn + 1) == output);

    // The bed's gains change once per slot, the binaural renderer's once per block.
    const size_t step = mode == MIVO_VR_MODE_STEREO ? kSlotLength : kBlock, latency = 2 * kBlock;
    const double playing = total_db(output, latency + kBlock, kBlock);
    // The window ends one gain step before kOff, since the fade may begin that much early.
    EXPECT_NEAR(total_db(output, latency + kOff - step - 64, 64), playing, 2);
    EXPECT_LT(total_db(output, latency + kOff, kOn - kOff), playing - 28);
    EXPECT_NEAR(total_db(output, latency + kOn + step, 64), playing, 2);

    if (mode != MIVO_VR_MODE_STEREO) continue;
    const Signal beside = play(0, 0, 1)[kRight];
    EXPECT_LT(
        match(Samples(beside).subspan(2 * kBlock), Samples(noise).subspan(2 * kBlock), latency).error_db,
        -65);
  }
}

TEST(Objects, ChannelElementsSoundLikeChannelInputOnHeadphones) {
  const Audio input = uncorrelated_noise(6, -35, 12 * kBlock);
  Audio late = input;
  for (Signal& signal : late) std::fill_n(signal.begin(), 2 * kBlock, 0.0f);
  ObjectScene scene(6);
  scene.add_channels(0x3F);
  const int32_t head[] = {40 * 128, 0, 0};
  std::array<Audio, 2> outputs;
  for (const bool as_objects : {false, true}) {
    ObjectEngine engine(scene, MIVO_VR_MODE_HEADPHONES);
    // Without metadata the six inputs are plain channels, the reference for the six channel
    // elements in the scene.
    if (!as_objects) engine.call.object_metadata = nullptr;
    engine.call.head_orientation = head;
    outputs[as_objects] = engine.run(late);
  }
  for (const uint32_t ear : {kLeft, kRight}) {
    // A delay of 0 demands that both paths have the same latency too.
    const Match fit = match(outputs[1][ear], outputs[0][ear], 0);
    EXPECT_NEAR(fit.gain, 1, 0.001);
    EXPECT_LT(fit.error_db, -80);
  }
}

TEST(Objects, AreSilentWhereTheFrameDescribesOtherInput) {
  for (const uint32_t mode : {MIVO_VR_MODE_STEREO, MIVO_VR_MODE_HEADPHONES}) {
    const ObjectScene scene(3);
    ObjectEngine engine(scene, mode);
    EXPECT_EQ(peak(engine.run(uncorrelated_noise(2, kToneDb, 6 * kBlock))), 0) << mode;
  }
}

// ---- What comes with a call ----

// A call's own audio reaches the chain 320 samples late, and the metadata offset adds to that.
constexpr struct {
  uint32_t blocks_per_call, metadata_offset;
  // Worked from the delay in samples: 320 / 256 = 1.25 falls in block 1, (512 + 320) / 256 = 3.25
  // in block 3 and (2048 + 320) / 256 = 9.25 in block 9. Four blocks per call change nothing, as
  // the delay counts from the call's first sample.
  size_t blocks_late;
} kTimings[] = {{1, 0, 1}, {4, 0, 1}, {1, 512, 3}, {1, 2048, 9}};
// Must be a multiple of each blocks_per_call in kTimings: with 4, `direct` sees 8, 12 and 16, and
// a change meant for block 10 would never be made. The 12 blocks from here on leave room for an
// effect 10 blocks late.
constexpr size_t kChangeBlock = 12;

// The first block of output that `change`, made before the call at kChangeBlock, has an effect on.
size_t block_changed_by(const std::function<void(ObjectEngine&)>& set_up,
                        const std::function<void(ObjectEngine&)>& change, uint32_t blocks_per_call = 1) {
  const ObjectScene scene(2);
  const Audio input = uncorrelated_noise(2, kToneDb, 24 * kBlock);
  std::array<Audio, 2> outputs;
  // Both runs share scene, input and set-up, so the first difference can only stem from `change`.
  // What that writes into engine.call stays for the calls that follow. Without an effect the
  // result is 24.
  for (const bool is_changed : {false, true}) {
    ObjectEngine engine(scene, MIVO_VR_MODE_HEADPHONES);
    set_up(engine);
    const auto direct = [&](size_t block) {
      if (is_changed && block == kChangeBlock) change(engine);
    };
    outputs[is_changed] = engine.play(input, direct, blocks_per_call);
  }
  return first_differing_block(outputs[0], outputs[1]);
}

TEST(ObjectCall, TrimAndDrcMetadataWaitForTheirAudio) {
  const mivo_vr_drc_metadata_s flat = {.reference_level = -20};
  const mivo_vr_drc_metadata_s cutting = {.reference_level = -31, .cut_count = 1, .cut_points = {{1, -12}}};
  for (const auto& timing : kTimings) {
    SCOPED_TRACE(&timing - kTimings);
    const auto block_with = [&](int32_t trim, const mivo_vr_drc_metadata_s* drc) {
      const auto set_up = [&](ObjectEngine& engine) {
        mivo_vr_volume_leveler_enable_set(engine, 1);
        engine.call.metadata_offset = timing.metadata_offset;
        engine.call.drc_metadata = &cutting;
      };
      const auto change = [&](ObjectEngine& engine) {
        engine.call.trim = trim;
        engine.call.drc_metadata = drc;
      };
      return block_changed_by(set_up, change, timing.blocks_per_call) - kChangeBlock;
    };
    // One value is passed on unchanged to isolate the other: here only the trim differs between
    // the runs, in the next two checks only the DRC record.
    EXPECT_EQ(block_with(-6, &cutting), timing.blocks_late);
    EXPECT_EQ(block_with(0, &flat), timing.blocks_late);
    // Without a successor, a record also serves the block in which its call's last samples arrive.
    EXPECT_EQ(block_with(0, nullptr), timing.blocks_late + 1);
  }
}

TEST(ObjectCall, AChannelMapActsInItsOwnBlock) {
  const uint32_t elements[] = {0, 1};
  const mivo_vr_channel_map_s map = {elements, 2};
  // The map mode is set in both runs, so the only change is the arrival of the map. Unlike trim
  // and DRC metadata, it takes effect in block 12 itself.
  EXPECT_EQ(block_changed_by([](ObjectEngine& engine) { mivo_vr_channel_map_mode_set(engine, 2); },
                             [&](ObjectEngine& engine) { engine.call.channel_map = &map; }),
            kChangeBlock);
}

TEST(ObjectCall, TrimIsInHalfDecibelsAndActsInTheRenderers) {
  std::array<int32_t, 12 * 2> fold;
  // Sends even channels to the left and odd ones to the right: entries 0 (channel 0, left) and 3
  // (channel 1, right) are set, while 1 and 2 are zero.
  for (size_t i = 0; i < fold.size(); ++i) fold[i] = i / 2 % 2 == i % 2 ? 8192 : 0;
  ObjectScene scene(1);
  scene.place(0, 0.25, 0);
  const auto level = [&](uint32_t mode, int32_t trim) {
    const bool is_advanced = mode == MIVO_VR_MODE_ADVANCED_SPEAKERS;
    ObjectEngine engine(scene, mode, object_info(1, is_advanced));
    if (is_advanced) mivo_vr_output_mode_set(engine, mode, 2, fold.data());
    engine.call.trim = trim;
    return total_db(engine.run({sine(1500, -40, 48 * kBlock, 48000)}), 40 * kBlock, 8 * kBlock);
  };
  for (const uint32_t mode : {8u, 9u, 12u, 13u, 15u}) {
    const double plain = level(mode, 0);
    EXPECT_NEAR(plain, -40, 12) << mode;
    // In mode 15 the loudness stage of the speaker optimisation follows, whose gain depends on the level.
    const double tolerance = mode == MIVO_VR_MODE_ADVANCED_SPEAKERS ? 1 : 0.05;
    EXPECT_NEAR(level(mode, 6) - plain, 3, tolerance) << mode;
    // -99 would be -49.5 dB, but the trim stops at -30 steps, which are -15 dB.
    EXPECT_NEAR(level(mode, -99) - plain, -15, tolerance) << mode;
  }
  EXPECT_EQ(level(MIVO_VR_MODE_STEREO, 6), level(MIVO_VR_MODE_STEREO, 0));
}

TEST(ObjectCall, AFullQueueDropsItsOldestEntry) {
  TimedQueue<int32_t> queue{};
  // The entries' times lie 1000 apart, wider than a block of 256, so that neighbours are told
  // apart. The last query has to find number 14, the newest, which shows that a push into the full
  // queue is not the one refused.
  for (uint32_t entry = 1; entry <= 14; ++entry) queue.push(static_cast<int32_t>(entry), 1000 * entry);
  queue.age(2900);
  EXPECT_EQ(*queue.due(kBlock), 3);
  queue.age(10800);
  EXPECT_EQ(*queue.due(kBlock), 14);
}

// ---- Channel maps ----

// Six objects at the centre speaker, of which only number 4 has a signal. The system gain is -6 dB.
Audio play_mapped(uint32_t mode, int32_t map_mode, std::vector<uint32_t> elements,
                  const std::function<void(ObjectEngine&, ObjectScene&)>& set_up = {}, double hz = 1500) {
  ObjectScene scene(6);
  for (uint32_t object = 0; object < 6; ++object) scene.place(object, 0.5, 0);
  const mivo_vr_channel_map_s map = {elements.data(), static_cast<uint32_t>(elements.size())};
  ObjectEngine engine(scene, mode);
  mivo_vr_channel_map_mode_set(engine, map_mode);
  // Set in sixteenths of a decibel. The gain serves as a marker: an output at -6 dB has passed
  // through it, one at 0 dB has been led around it.
  mivo_vr_system_gain_set(engine, -6 * 16);
  engine.call.channel_map = &map;
  if (set_up) set_up(engine, scene);
  return engine.run(only_in(4, 6, tone(32, hz)));
}

TEST(ChannelMap, LeadsItsElementsAroundTheRenderers) {
  // A place in the map is an output: with {4, 1} element 4 sounds on the left, with {1, 4} on the
  // right. Map modes 0 and 1 keep the system gain, 2 and 7 go around it. Element 4 stays an object
  // at the centre if it is not listed, or if the map names an element twice, names a sixth beyond
  // objects 0 to 5, has three entries, or has six in map mode 1.
  const struct {
    uint32_t mode;
    int32_t map_mode;
    std::vector<uint32_t> elements;
    std::map<uint32_t, double> gains;
  } kCases[] = {
      {MIVO_VR_MODE_5_1, 0, {4, 1}, {{kLeft, -6}}},
      {MIVO_VR_MODE_5_1, 1, {1, 4}, {{kRight, -6}}},
      {MIVO_VR_MODE_5_1, 2, {1, 4}, {{kRight, 0}}},
      {MIVO_VR_MODE_5_1, 7, {1, 4}, {{kRight, 0}}},
      {MIVO_VR_MODE_5_1, 2, {5, 3, 2, 1, 0, 4}, {{kRightSurround, 0}}},
      {MIVO_VR_MODE_HEADPHONES, 1, {4, 1}, {{kLeft, -6}}},
      {MIVO_VR_MODE_STEREO_SPEAKERS, 2, {1, 4}, {{kRight, 0}}},
      // Not listed, and then maps that are ignored.
      {MIVO_VR_MODE_5_1, 2, {0, 1}, {{kCentre, -6}}},
      {MIVO_VR_MODE_5_1, 2, {4, 4}, {{kCentre, -6}}},
      {MIVO_VR_MODE_5_1, 2, {4, 6}, {{kCentre, -6}}},
      {MIVO_VR_MODE_5_1, 2, {4, 1, 2}, {{kCentre, -6}}},
      {MIVO_VR_MODE_5_1, 1, {5, 3, 2, 1, 0, 4}, {{kCentre, -6}}},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(&test_case - kCases);
    expect_gains(play_mapped(test_case.mode, test_case.map_mode, test_case.elements), test_case.gains);
  }
}

TEST(ChannelMap, AnInactiveElementDropsABedButNotAPairThatGoesAround) {
  // Element 1 carries no signal, so only its flag can make a difference. In map mode 0 the bed is
  // given up and element 4 returns to the centre as an object; in mode 1 it still goes to the
  // right.
  const auto mute_partner = [](ObjectEngine&, ObjectScene& scene) { scene.record(1).inactive = 1; };
  expect_gains(play_mapped(MIVO_VR_MODE_5_1, 0, {4, 1}, mute_partner), {{kCentre, -6}});
  expect_gains(play_mapped(MIVO_VR_MODE_5_1, 1, {1, 4}, mute_partner), {{kRight, -6}});
}

TEST(ChannelMap, ItsBassIsExtractedInEveryMode) {
  const auto extract = [](ObjectEngine& engine, ObjectScene&) {
    mivo_vr_bass_extraction_enable_set(engine, 1);
  };
  for (const int32_t map_mode : {0, 1, 2}) {
    // The tone is at 40 Hz, low enough to be extracted, and must end up more than 6 dB stronger in
    // the LFE output than on the left.
    const Audio output = play_mapped(MIVO_VR_MODE_5_1, map_mode, {4, 1}, extract, 40);
    EXPECT_GT(gain_db(output[kLfe], 40), gain_db(output[kLeft], 40) + 6) << map_mode;
  }
}

TEST(ChannelMap, ABedIsUpmixedLikeStereoInput) {
  Audio input = uncorrelated_noise(2, -35, 16 * kBlock);
  for (Signal& signal : input) std::fill_n(signal.begin(), 2 * kBlock, 0.0f);
  const ObjectScene scene(2);
  const uint32_t elements[] = {0, 1};
  const mivo_vr_channel_map_s map = {elements, 2};
  for (const uint32_t mode : {MIVO_VR_MODE_5_1_2, MIVO_VR_MODE_HEADPHONES, MIVO_VR_MODE_HEADPHONES_HEIGHTS}) {
    std::array<Audio, 2> outputs;
    for (const bool as_bed : {false, true}) {
      ObjectEngine engine(scene, mode);
      mivo_vr_surround_decoder_enable_set(engine, 1);
      engine.call.channel_map = &map;
      // The map stays set in both runs; without metadata the two signals are stereo input, the
      // reference for the bed.
      if (!as_bed) engine.call.object_metadata = nullptr;
      outputs[as_bed] = engine.run(input);
    }
    for (size_t channel = 0; channel < outputs[0].size(); ++channel) {
      if (channel == kLfe) continue;
      const Match fit = match(outputs[1][channel], outputs[0][channel], 0);
      EXPECT_NEAR(fit.gain, 1, 0.01) << mode << " " << channel;
      EXPECT_LT(fit.error_db, -40) << mode << " " << channel;
    }
  }
}

TEST(ChannelMap, WaitsForHarmonicBass) {
  ObjectScene scene(3);
  // The third object moves to the centre, so that left and right carry nothing but the mapped
  // pair.
  scene.place(2, 0.5, 0);
  const uint32_t elements[] = {0, 1};
  const mivo_vr_channel_map_s map = {elements, 2};
  mivo_vr_init_info_s info = object_info(3);
  info.harmonic_bass_on = 1;
  ObjectEngine engine(scene, MIVO_VR_MODE_5_1, info);
  mivo_vr_channel_map_mode_set(engine, 1);
  engine.call.channel_map = &map;
  const Audio input = uncorrelated_noise(3, kToneDb, 32 * kBlock);
  const Audio output = engine.run(input);
  // The pair must come out as it went in, but six blocks, or 1536 samples, late.
  for (const uint32_t channel : {kLeft, kRight})
    EXPECT_LT(match(settled(output[channel]), settled(input[channel]), 6 * kBlock).error_db, -60) << channel;
}

// ---- Refusals and memory ----

uint32_t prepare_objects(Engine& engine, uint32_t channels) {
  return engine.prepare({channels, 1, MIVO_VR_FORMAT_FLOAT, nullptr});
}

TEST(ObjectInput, IsRefusedWhereItCannotBeServed) {
  const ObjectScene scene(1);
  const struct {
    // In order: the largest metadata offset, one past it, more signals than max_objects, an engine
    // without objects given no signal and then one, and two sample rates at which objects are
    // refused.
    uint32_t rate, max_objects, channels, metadata_offset, expected;
  } kCases[] = {
      {48000, 4, 4, 2048, 2}, {48000, 4, 4, 2049, 0}, {48000, 4, 5, 0, 0},  {48000, 0, 0, 0, 0},
      {48000, 0, 1, 0, 0},    {88200, 4, 1, 0, 0},    {192000, 4, 1, 0, 0},
  };
  for (const auto& c : kCases) {
    ObjectEngine engine(scene, MIVO_VR_MODE_STEREO, object_info(c.max_objects, false, c.rate));
    engine.call.metadata_offset = c.metadata_offset;
    EXPECT_EQ(prepare_objects(engine, c.channels), c.expected) << "case " << &c - kCases;
  }
}

TEST(ObjectInput, IsRefusedWithAMalformedFrame) {
  for (uint32_t fault = 0; fault < ObjectScene::kFaults; ++fault) {
    ObjectScene scene(4);
    ObjectEngine engine(scene, MIVO_VR_MODE_STEREO);
    EXPECT_EQ(prepare_objects(engine, 4), 2u);
    // The call points at this scene's frame, so the fault reaches the engine at once. As the same
    // frame has just been accepted, the refusal can only come from the fault.
    scene.spoil(fault, 4);
    EXPECT_EQ(prepare_objects(engine, 4), 0u) << fault;
  }
}

TEST(ObjectInput, ANewStreamPlaysNothingOfTheLast) {
  ObjectScene scene(2);
  const Audio noise = uncorrelated_noise(2, kToneDb, 4 * kBlock), silence(2, Signal(4 * kBlock));
  ObjectEngine engine(scene, MIVO_VR_MODE_5_1);
  // Holds the metadata back by 2048 / 256 = 8 blocks, twice the length of the noise, so frames are
  // still waiting when the stream ends.
  engine.call.metadata_offset = 2048;
  engine.run(noise);
  // Dropping the metadata turns the input into plain channels and so ends the object stream.
  engine.call = {};
  engine.run(silence);

  // The frames that were still waiting put the objects on the left.
  scene.place(0, 1, 0);
  scene.place(1, 1, 0);
  engine.call = {.object_metadata = &scene.frame, .metadata_offset = 2048};
  const Audio output = engine.run(uncorrelated_noise(2, kToneDb, 16 * kBlock));
  EXPECT_EQ(peak(output[kLeft]), 0);
  EXPECT_GT(peak(output[kRight]), 0.01);
}

// The most objects, with the widest bed that a map can add to them.
TEST(ObjectInput, DoesNotDependOnWhatTheMemoryHeld) {
  const Audio input = uncorrelated_noise(MIVO_VR_MAX_OBJECTS, -70, 6 * kBlock);
  const uint32_t elements[] = {158, 7};
  const mivo_vr_channel_map_s map = {elements, 2};
  for (const uint32_t mode : {MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS, MIVO_VR_MODE_STEREO_SPEAKERS_HEIGHTS}) {
    std::vector<Audio> outputs;
    for (const uint8_t fill : std::array<uint8_t, 2>{0x00, 0xFF}) {
      ObjectScene scene(MIVO_VR_MAX_OBJECTS, MIVO_VR_MAX_UPDATE_POINTS);
      ObjectEngine engine(scene, mode, object_info(MIVO_VR_MAX_OBJECTS), fill);
      mivo_vr_surround_decoder_enable_set(engine, 1);
      engine.call.channel_map = &map;
      // The seed is the same for both fills, and the scene is built anew because randomize alters
      // it. Otherwise the outputs could differ for reasons other than the memory.
      std::mt19937 random(mode);
      outputs.push_back(engine.play(input, [&](size_t block) {
        if (block >= 3) scene.randomize(random);
      }));
    }
    // Two silent outputs would be equal as well, so the first must hold sound.
    EXPECT_GT(peak(outputs[0]), 0);
    EXPECT_TRUE(outputs[0] == outputs[1]) << mode;
  }
}

}  // namespace
