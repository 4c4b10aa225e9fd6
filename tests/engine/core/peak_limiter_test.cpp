/*
 * Drives the peak limiter in three ways: planar sub-blocks through peak_limiter_run, bare peak
 * values through peak_limiter_gain_compute, and interleaved blocks through peak_limiter_process.
 * The Limiter rig sets one up in the order the tests need: memory, init, enable, channels, rate.
 * Its state lasts as long as the rig, so successive calls on one rig continue each other, while a
 * temporary rig starts afresh. Audio comes out one sub-block late, which is why comparisons shift
 * by that length.
 */
#include "engine/core/output/peak_limiter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/dirty_block.h"
#include "tests/support/signals.h"

namespace mivo {
namespace {

using test::Audio;
using test::Signal;

// Two channels, with the default ceiling of 1 at unit gain.
struct Limiter {
  // Members are initialised in the order of their declaration, so memory must stay declared ahead
  // of state, which init places in it. One block of the returned size serves here; the interleaved
  // test passes separate state and delay memory.
  explicit Limiter(uint32_t length, uint32_t rate = 48000)
      : sub_block(length),
        memory(peak_limiter_size(2, nullptr, nullptr, length)),
        state(peak_limiter_init(2, length, memory.get(), nullptr)) {
    peak_limiter_enable_set(state, 1);
    peak_limiter_channels_set(state, 2);
    peak_limiter_rate_set(state, rate);
  }

  // Works in place on its own copy of the audio, passing the same pointers as input and output.
  // Both channels must have the same length, a whole number of sub-blocks, or the last pass would
  // run past the end.
  Audio run(Audio audio) {
    for (size_t start = 0; start < audio[0].size(); start += sub_block) {
      float* channels[] = {&audio[0][start], &audio[1][start]};
      peak_limiter_run(state, channels, channels, 1, 1);
    }
    return audio;
  }

  // The gain after `count` more sub-blocks with the given peak.
  double gain_db_after(int count, float peak) {
    // No audio is involved, and each call moves the gain on from where the previous one left it,
    // so the order of a test's expectations matters.
    for (int i = 0; i < count; ++i) peak_limiter_gain_compute(state, peak);
    return test::db_from_amplitude(peak_limiter_gain_get(state));
  }

  uint32_t sub_block;
  test::DirtyBlock memory;
  peak_limiter_s* state;
};

TEST(PeakLimiter, HoldsTheCeilingAndLeavesQuietAudioAlone) {
  for (const uint32_t sub_block : {32u, 40u, 64u, 128u, 256u}) {
    SCOPED_TRACE(sub_block);
    const size_t frames = 100 * sub_block;
    const Audio quiet = test::uncorrelated_noise(2, -20, frames);
    const test::Match match = test::match(Limiter(sub_block, 96000).run(quiet)[1], quiet[1], sub_block);
    EXPECT_NEAR(match.gain, 1, 1e-6);
    EXPECT_LT(match.error_db, -100);

    // Ever larger clicks that wander through the sub-block, then a loud passage.
    Audio loud = quiet;
    // Clicks from 1 to 225 in height, in alternate channels. The extra 17 frames move each to
    // another place in its sub-block; the last still falls before the loud passage.
    for (size_t click = 1; click < 16; ++click)
      loud[click % 2][click * (3 * sub_block + 17)] = -float(click * click);
    for (size_t i = frames * 3 / 4; i < frames; ++i) loud[1][i] *= 200;
    // Near 1 from both sides: reducing more than needed fails as well as overshooting.
    EXPECT_NEAR(test::peak(Limiter(sub_block, 96000).run(loud)), 1, 1e-6);
  }
}

TEST(PeakLimiter, ANaNHidesNoPeakAndLeavesNoTrace) {
  constexpr size_t kBroken = 70;
  Audio input = test::uncorrelated_noise(2, -20, 8 * 64);
  input[0][kBroken] = 0;
  // The peak comes after the NaN in the same sub-block, frames 64 to 127. A comparison with a NaN
  // is false, so a careless running maximum could lose the 8.
  input[0][kBroken + 5] = 8;
  const Audio expected = Limiter(64).run(input);

  input[0][kBroken] = NAN;
  Audio output = Limiter(64).run(input);
  // Frame 70 leaves at 134. The reference has a zero there, and a NaN would not even equal itself;
  // the other samples must match exactly.
  output[0][kBroken + 64] = 0;
  EXPECT_EQ(output, expected);
}

TEST(PeakLimiter, LetsGoOfAClickFastAndOfALoudPassageSlowly) {
  // 15 sub-blocks of 64 frames are 960 frames, 20 ms at 48 kHz.
  constexpr int kPer20Ms = 15;
  Limiter click(64), passage(64);
  // A peak of 4 needs a gain of 1/4, which is -12.04 dB, and gets it within one sub-block.
  EXPECT_NEAR(click.gain_db_after(1, 4), -12.04, 0.01);
  EXPECT_GT(click.gain_db_after(2 * kPer20Ms, 0), -1);

  // The fast 1.5 dB come back at once; the other 10.5 dB with 231 ms, which leaves 0.74 after 240 ms.
  EXPECT_NEAR(passage.gain_db_after(50 * kPer20Ms, 4), -12.04, 0.01);
  EXPECT_NEAR(passage.gain_db_after(12 * kPer20Ms, 0), test::db_from_amplitude(0.745), 0.1);
  EXPECT_NEAR(passage.gain_db_after(150 * kPer20Ms, 0), 0, 0.001);
}

TEST(PeakLimiter, HoldsAGainLongerForShortSubBlocks) {
  // With the sub-block that follows the peak, the gain holds for 4 * 32 = 128, 3 * 40 = 120 or 2 *
  // 64 = 128 frames, so the time stays nearly the same.
  for (const auto& [sub_block, hold] : {std::pair{32u, 3}, {40u, 2}, {64u, 1}}) {
    Limiter limiter(sub_block);
    const double reduced = limiter.gain_db_after(1, 1.1f);
    EXPECT_NEAR(limiter.gain_db_after(1 + hold, 0), reduced, 1e-5);
    EXPECT_GT(limiter.gain_db_after(1, 0), reduced + 0.05);
  }
}

TEST(PeakLimiter, InterleavedBlocksMatchPlanarSubBlocks) {
  constexpr size_t kFrames = 256;
  const Audio input = test::uncorrelated_noise(2, 0, kFrames), expected = Limiter(64).run(input);
  // The 7 marks samples that have not been written.
  Signal in(2 * kFrames), out(3 * kFrames, 7);
  for (size_t i = 0; i < in.size(); ++i) in[i] = input[i % 2][i / 2];

  size_t state_bytes = 0, delay_bytes = 0;
  peak_limiter_size(3, &state_bytes, &delay_bytes, 64);
  test::DirtyBlock state_memory(state_bytes), delay_memory(delay_bytes);
  peak_limiter_s* limiter = peak_limiter_init(3, 64, state_memory.get(), delay_memory.get());
  peak_limiter_rate_set(limiter, 48000);
  peak_limiter_block_length_set(limiter, kFrames);
  // The third channel has no input, so its output must keep the 7s.
  const float* from[] = {&in[0], &in[1], nullptr};
  float* to[] = {&out[0], &out[1], &out[2]};

  peak_limiter_process(limiter, to, from, 2, 3, 3);
  EXPECT_EQ(out, Signal(out.size(), 7)) << "not enabled yet";
  peak_limiter_enable_set(limiter, 1);
  // The refused call above must leave no trace, as this one has to equal a fresh planar limiter
  // sample for sample.
  peak_limiter_process(limiter, to, from, 2, 3, 3);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 3 == 2 ? 7 : expected[i % 3][i / 3]) << i;
}

TEST(PeakLimiter, FadesToANewOutputScaleOverOneSubBlock) {
  Limiter limiter(64);
  const Audio steady(2, Signal(128, 0.5f));
  // Fills the delay with 0.5, so that the next output shows the change of scale and not the
  // initial silence.
  limiter.run(steady);
  peak_limiter_levels_set(limiter.state, 1.0f / 256, 0.5f / 256);
  const Signal output = limiter.run(steady)[0];
  // Half a raised cosine from 0.5 down to 0.25, taken at the middle of each frame: about 0.49996
  // at k = 0 and 0.25004 at k = 63.
  for (size_t k = 0; k < output.size(); ++k)
    EXPECT_NEAR(output[k], k < 64 ? 0.375 + 0.125 * std::cos(std::acos(-1) * (k + 0.5) / 64) : 0.25, 1e-5);
}

TEST(PeakLimiter, RefusesWhatItHasNoTablesOrRoomFor) {
  Limiter limiter(128);
  EXPECT_EQ(peak_limiter_init(2, 100, limiter.memory.get(), nullptr), nullptr);
  // 192 is one and a half sub-blocks of 128.
  EXPECT_EQ(peak_limiter_block_length_set(limiter.state, 192), kLimiterRefused);
  EXPECT_EQ(peak_limiter_channels_set(limiter.state, 3), kLimiterRefused);
  EXPECT_EQ(peak_limiter_channels_get(limiter.state), 2u);
  for (const uint32_t rate : {0u, 22050u, 44100u})
    EXPECT_EQ(peak_limiter_rate_set(limiter.state, rate), kLimiterRefused);
}

TEST(PeakLimiter, EveryRecordHasTheSameTimeConstants) {
  int records = 0;
  for (const uint32_t sub_block : {32u, 40u, 64u, 128u, 256u}) {
    for (uint32_t index = 0; index < std::size(kLimiterRates); ++index) {
      const peak_limiter_rate_record_s* record = peak_limiter_rate_table_get(sub_block, index);
      // Not every pair of sub-block and rate has a record; the total at the end shows if one goes
      // missing.
      if (!record) continue;
      ++records;
      // One sub-block's share of a 57.7 ms time constant. The slow release takes four times as
      // long, 231 ms, and the fast one an eighth, 7.2 ms. For 64 frames at 48 kHz the factors are
      // about 0.9772, 0.9942 and 0.8312.
      const double decay = -1.0 * sub_block / kLimiterRates[index] / 0.0577;
      EXPECT_NEAR(record->slow_attack, std::exp(decay), 5e-5);
      EXPECT_NEAR(record->slow_release, std::exp(decay / 4), 5e-5);
      EXPECT_NEAR(record->release, std::exp(decay * 8), 2e-4);
    }
  }
  EXPECT_EQ(records, 9 + 9 + 9 + 6 + 3);
}

}  // namespace
}  // namespace mivo
