/*
 * Settles the meter on 10 dB in every processing band, then reads it through four custom bands,
 * which have to add up the powers of the bands they cover.
 */
#include "engine/dynamics/band_level_meter.h"

#include <gtest/gtest.h>

#include "engine/core/base/band_tables.h"
#include "engine/core/base/level_math.h"
#include "tests/support/dirty_block.h"

namespace mivo {
namespace {

TEST(BandLevelMeter, CustomBandsAddPowersAndNeverLeaveTheProcessingBands) {
  test::DirtyBlock memory(band_level_meter_size());
  band_level_meter_s* meter = band_level_meter_init(memory.get(), 48000);
  PerBand<int32_t> display;
  PerBand<float> levels;
  for (uint32_t band = 0; band < kMaxBands; ++band) {
    display[band] = static_cast<int32_t>(10 * band);
    levels[band] = level_from_db(10);
  }
  for (int block = 0; block < 100; ++block)
    band_level_meter_process(meter, kMaxBands, display.data(), levels.data());

  // The first custom band takes four processing bands; the last finds none of its own.
  const uint32_t edges[] = {200, 19000, 19990, 22000};
  band_level_meter_custom_bands_set(meter, kBandCentres[2].data(), kMaxBands, 4, edges);
  int32_t smoothed[4], instant[4];
  band_level_meter_custom_levels(meter, smoothed, instant);
  // Four equal powers add 6.02 dB, and readings are in sixteenths of a dB: 16 * 16.02 is about
  // 256.
  EXPECT_NEAR(smoothed[0], 16 * (10 + 6.02), 2);
  // The instant value is a mean: 0, 10, 20 and 30 give 15.
  EXPECT_EQ(instant[0], 15);
  for (int custom : {2, 3}) {
    EXPECT_NEAR(smoothed[custom], 16 * 10, 1);
    // Both fall back on band 19, whose display value is 190.
    EXPECT_EQ(instant[custom], 190);
  }
}

}  // namespace
}  // namespace mivo
