/*
 * Checks a level analysis and the gain stage that follows it on a block of constant samples, so
 * that expected levels and gains can be worked out by hand. The fixture carves buffers and records
 * from one block of memory. The analysis fills the levels and zeroes the gains, so a test sets its
 * own values only afterwards, and the gain stage then scales the bins in place.
 */
#include "engine/core/base/band_gains.h"

#include <gtest/gtest.h>

#include "engine/core/base/band_tables.h"
#include "engine/core/base/level_math.h"
#include "tests/support/dirty_block.h"
#include "tests/support/signals.h"

namespace mivo {
namespace {

// At 32 kHz, which has a band less than the records hold. Group 0 is the front pair with its extension,
// group 1 the centre and group 2 empty; the LFE belongs to none.
class BandGains : public testing::Test {
 protected:
  static constexpr uint32_t kBands = kBandCounts[0];
  // The LFE's group 3 lies one past the three rows of the records.
  static constexpr uint32_t kGroups[] = {0, 0, 1, 3};
  static constexpr float kValue = 0.01f;

  BandGains() {
    for (const mivo_vr_band_buffer_s& each : {buffer, extension}) {
      for (uint32_t i = 0; i < each.channels * kSlots; ++i)
        std::fill_n(each.data[i / kSlots][i % kSlots], 2 * kBins, kValue);
    }
    levels.columns = gains.columns = kBands;
  }

  void analyse(double level_db) {
    band_analysis(&buffer, &extension, ends, kGroups, &levels, &gains, level_from_db(level_db),
                  level_from_db(6));
  }

  static double gain_db(const mivo_vr_band_buffer_s& of, uint32_t channel, uint32_t bin) {
    return test::db_from_amplitude(of.data[channel][kSlots - 1][2 * bin + 1] / kValue);
  }

  const uint32_t* ends = kBandEnds[0].data();
  // Members are initialised in this order: the carver needs the memory, and the buffers and
  // records need the carver.
  test::DirtyBlock memory{1 << 15};
  Carver carver{memory.get()};
  mivo_vr_band_buffer_s buffer = band_buffer_carve(carver, 4, kSlots, kBins);
  mivo_vr_band_buffer_s extension = band_buffer_carve(carver, 2, kSlots, kBins);
  mivo_vr_band_levels_s levels = float_matrix_carve(carver, 3, kMaxBands);
  mivo_vr_band_gains_s gains = float_matrix_carve(carver, 3, kMaxBands);
};

TEST_F(BandGains, AGroupsLevelIsThePowerOfItsChannels) {
  analyse(-10);
  for (uint32_t band = 0; band < kBands; ++band) {
    const uint32_t bins = ends[band] - (band > 0 ? ends[band - 1] : 0);
    // A level of -10 dB raises the result by 10, the second argument lowers it by 6, and the
    // records hold decibels over 130. Group 0 sums four equal channels, hence 6.02 dB more.
    const double channel_db = 10 * std::log10(2.0 * kSlots * bins * kValue * kValue) + 10 - 6;
    EXPECT_NEAR(130 * levels.data[0][band], channel_db + 6.02, 0.04) << band;
    EXPECT_NEAR(130 * levels.data[1][band], channel_db, 0.04) << band;
    EXPECT_EQ(levels.data[2][band], kSilentLevel);
  }
  EXPECT_EQ(levels.data[0][kBands], kSilentLevel);
  EXPECT_EQ(test::peak({gains.data[0], kMaxBands}), 0);

  analyse(-80);
  EXPECT_FLOAT_EQ(130 * levels.data[0][0], 30);
}

TEST_F(BandGains, ReachTheirBinsCutAlikeAndSaturate) {
  constexpr uint32_t kBoosted = 3, kLoud = 10;
  analyse(0);
  gains.data[0][kBoosted] = level_from_db(12);
  gains.data[1][kBands - 1] = level_from_db(60);
  levels.data[1][kLoud] = level_from_db(9);
  band_gain_apply(&levels, &gains, kGroups, ends, &buffer, &extension, level_from_db(-3), level_from_db(4));

  for (uint32_t bin = 0; bin < kBins; ++bin) {
    SCOPED_TRACE(bin);
    // Reads the end of the band before, so it holds only for bands from 1 up.
    const auto is_in = [&](uint32_t band) { return bin >= ends[band - 1] && bin < ends[band]; };
    // The level of 9 dB passes the limit of 4 by 5, and both groups are cut by that, though only
    // group 1 is loud.
    const double common = is_in(kLoud) ? -3 - 5 : -3;
    EXPECT_NEAR(gain_db(buffer, kRight, bin), common + (is_in(kBoosted) ? 12 : 0), 0.01);
    EXPECT_EQ(gain_db(extension, kRight, bin), gain_db(buffer, kRight, bin));
    // 60 - 3 would be 57 dB, but the gain stops at 40.
    EXPECT_NEAR(gain_db(buffer, kCentre, bin), is_in(kBands - 1) ? 40 : common, 0.01);
    EXPECT_EQ(gain_db(buffer, kLfe, bin), 0);
  }
}

}  // namespace
}  // namespace mivo
