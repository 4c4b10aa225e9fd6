// What the dynamics modules do at the edges that are hard to reach through the filterbank.
#include <gtest/gtest.h>

#include <random>

#include "engine/dynamics/dialog_enhancer/dialog_enhancer.h"
#include "engine/dynamics/leveler/volume_leveler.h"
#include "engine/dynamics/regulator/regulator.h"
#include "engine/dynamics/surround_compressor.h"
#include "tests/engine/dynamics/band_block.h"
#include "tests/support/dirty_block.h"

namespace mivo {
namespace {

using test::BandBlock;

constexpr uint32_t k48kHz = base_rate_index(48000);

// Captures db by value because the returned lambda outlives the parameter.
auto everywhere(double db) {
  return [db](uint32_t, uint32_t) { return db; };
}

TEST(VolumeLevelerBands, AThirdGroupMayComeAndGo) {
  // Two levelers hear the same two groups. One is always handed a third as well, the other only now and then
  // while that is empty.
  test::DirtyBlock scratch(volume_leveler_scratch_size()), target_memory(ieq_target_size(kMaxBands));
  // Each leveler carries its state from block to block and needs memory of its own. The scratch
  // can be shared because the two run one after the other.
  test::DirtyBlock steady_memory(volume_leveler_size()), changing_memory(volume_leveler_size());
  volume_leveler_s* steady = volume_leveler_init(&kLevelerTables[k48kHz], steady_memory.get());
  volume_leveler_s* changing = volume_leveler_init(&kLevelerTables[k48kHz], changing_memory.get());
  const volume_leveler_settings_s settings{
      .leveling_curve = &kLevelingCurves[10],
      .compression_curve = &kCompressionCurves[10],
      .drc_enable = true,
      .lowest_gain = -1,
      .steering = 1,
      .in_target = level_from_db(-20),
      .out_target = level_from_db(-20),
      .ieq = {.target = ieq_target_prepare(BandRow{}.data(), kMaxBands, target_memory.get())}};

  std::minstd_rand random(1);
  constexpr int kThirdGroupSounds = 600;
  for (int block = 0; block < kThirdGroupSounds + 200; ++block) {
    const bool third_sounds = block >= kThirdGroupSounds;
    PerBand<double> db;
    // Draws a new level from -25 to -16 dB for each band in every block; all groups that sound
    // share it.
    for (double& level : db) level = -25.0 + random() % 10;
    const auto level_db = [&](uint32_t group, uint32_t band) {
      return group < 2 || third_sounds ? db[band] : -130;
    };
    // Until block 600 the second leveler gets two groups for 100 blocks, then three for the next
    // 100, and so on. From there on both get three groups, and the third is no longer silent.
    BandBlock all(3, kMaxBands, level_db), some(third_sounds ? 3 : 2 + block / 100 % 2, kMaxBands, level_db);
    volume_leveler_process(steady, settings, &all.levels, &all.gains, nullptr, scratch.get());
    volume_leveler_process(changing, settings, &some.levels, &some.gains, nullptr, scratch.get());
    // Shows that the leveler is really cutting, so that the agreement below is not just one of
    // untouched gains.
    ASSERT_LT(all.gain_db(0, 10), -3);
    // The third group is compared only once it sounds, since before that one leveler is not always
    // given it.
    for (uint32_t group = 0; group < (third_sounds ? 3 : 2); ++group)
      ASSERT_NEAR(some.gain_db(group, 10), all.gain_db(group, 10), 0.3) << block << ", " << group;
  }
}

TEST(DialogEnhancerBands, TheSecondGroupIsRaisedWhenTheFirstIsSilent) {
  for (const bool first_is_silent : {false, true}) {
    test::DirtyBlock memory(dialog_enhancer_size());
    dialog_enhancer_s* enhancer = dialog_enhancer_init(48000, memory.get());
    double boost = 0;
    for (int block = 0; block < 400; ++block) {
      // Switches between -58 and -35 dB every 30 blocks, like speech with pauses. The last block,
      // 399, falls in a loud stretch because 399 / 30 = 13 is odd.
      const double syllables = block / 30 % 2 ? -35 : -58;
      BandBlock records(2, kMaxBands, [&](uint32_t group, uint32_t) {
        return group == 0 && first_is_silent ? -130 : syllables;
      });
      dialog_enhancer_process(enhancer, {.amount = 16}, &records.levels, &records.gains,
                              records.display.data());
      // Overwritten in each block, so the check after the loop sees only the last one.
      boost = records.gain_db(1, 12);
    }
    // With both groups sounding the second must be left exactly alone; with the first silent it
    // must gain more than 6 dB.
    EXPECT_TRUE(first_is_silent ? boost > 6 : boost == 0) << boost;
  }
}

// The raise is largest for middle levels: nothing at -70 dB, 3 dB at -60.5, the full 6 dB at -50,
// 3 dB again at -26.5 and nothing at -20.
TEST(SurroundCompressorBands, RaisesOnlyAudibleBandsOfAThirdGroup) {
  test::DirtyBlock memory(surround_compressor_size());
  surround_compressor_s* compressor = surround_compressor_init(48000, memory.get());

  // Band 15 is weighted by +0.5 dB and gated at -65 dB.
  for (const auto& [level, gain] :
       {std::pair{-70.0, 0.0}, {-60.5, 3.0}, {-50.0, 6.0}, {-26.5, 3.0}, {-20.0, 0.0}}) {
    BandBlock block(3, kMaxBands, [db = level](uint32_t, uint32_t band) { return band == 15 ? db : -120; });
    // Each level gets a single block on the same compressor, so the gain has to follow at once,
    // without smoothing from the level before.
    surround_compressor_process(compressor, &block.levels, &block.gains, nullptr, 0, level_from_db(6));
    EXPECT_NEAR(block.gain_db(2, 15), gain, 0.05) << level;
    EXPECT_EQ(block.gain_db(1, 15), 0);
  }

  // At -50 dB a third group would get the full raise. Without one the compressor must leave the
  // display at its initial zeros.
  BandBlock two_groups(2, kMaxBands, everywhere(-50));
  surround_compressor_process(compressor, &two_groups.levels, &two_groups.gains, two_groups.display.data(), 0,
                              level_from_db(6));
  EXPECT_EQ(two_groups.display, PerBand<int32_t>{});
}

class RegulatorBands : public testing::Test {
 protected:
  RegulatorBands() { regulator_mode_set(regulator_, true); }

  // The gains in dB after band 10 has been 12 dB over its threshold, and the others below their knees.
  PerBand<double> settled_gains(uint32_t channels = 1, float limiter_level = 0, int blocks = 600) {
    PerBand<double> gains{};
    for (int block = 0; block < blocks; ++block) {
      // Band 10 lies 12 dB over the high threshold of -20, and the others 2 dB under the low one
      // of -32. With no channels the records hold only null pointers.
      BandBlock records(channels, kMaxBands, [](uint32_t, uint32_t band) { return band == 10 ? -8 : -34; });
      const auto readings =
          regulator_process(regulator_, settings_, &records.levels, &records.gains, limiter_level);
      // Readings are in sixteenths of a dB, so -192 becomes -12.
      for (uint32_t band = 0; band < kMaxBands; ++band) gains[band] = readings.gains[band] / 16.0;
    }
    return gains;
  }

  // Members are built in this order: settings_ takes pointers to the three rows, and regulator_
  // lives in memory_, so both must come after what they use.
  const BandRow low_ = filled_row(level_from_db(-32)), high_ = filled_row(level_from_db(-20));
  PerBand<uint32_t> isolated_{};
  regulator_settings_s settings_{low_.data(), high_.data(), isolated_.data()};
  test::DirtyBlock memory_{regulator_size()};
  regulator_s* regulator_ = regulator_init(&kRegulatorTables[k48kHz], memory_.get());
};

TEST_F(RegulatorBands, ACutReachesTheNeighboursOrAllBandsUnlessItIsIsolated) {
  PerBand<double> gains = settled_gains();
  // The band itself takes the whole excess of 12 dB, its neighbour a third of that, and band 3 is
  // too far away to be cut.
  EXPECT_NEAR(gains[10], -12, 0.2);
  EXPECT_NEAR(gains[9], -4, 0.2);
  EXPECT_NEAR(gains[3], 0, 0.1);

  settings_.timbre_preservation = 1;
  EXPECT_LT(settled_gains()[3], -2);

  // settings_ points to this row, so the change takes effect without setting it again. The longer
  // run gives the cuts left by the calls before time to fade.
  isolated_.fill(1);
  gains = settled_gains(1, 0, 1200);
  EXPECT_NEAR(gains[10], -12, 0.2);
  EXPECT_NEAR(gains[9], 0, 0.1);
}

TEST_F(RegulatorBands, ABusyLimiterLowersTheCeilingAndNoChannelMeansNoCut) {
  regulator_mode_set(regulator_, false);
  // Taken before the limiter is reported as busy, since a lowered ceiling would carry over into
  // this reading.
  const double at_rest = settled_gains()[10];
  EXPECT_LT(settled_gains(1, level_from_db(-6), 60)[10], at_rest - 3);
  EXPECT_GT(settled_gains(1, level_from_db(-60))[10], -135) << "the ceiling sank below silence";
  // With no channels there is nothing to hold down, so the deep cuts from the call before must
  // have been released after 600 blocks.
  for (double gain : settled_gains(0)) EXPECT_NEAR(gain, 0, 0.1);
}

}  // namespace
}  // namespace mivo
