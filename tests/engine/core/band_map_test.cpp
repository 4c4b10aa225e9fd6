/*
 * Checks the map that carries gains and flags from a caller's bands to four fixed centres. A set
 * call builds the map or refuses the record, and the mapping calls then use whatever map was built
 * last. The fixture keeps one map, so the order of the calls within a test matters.
 */
#include "engine/core/base/band_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/base/band_tables.h"

namespace mivo {
namespace {

class BandMap : public testing::Test {
 protected:
  using Gains = std::array<int32_t, 4>;

  band_map_result_e set(const std::vector<uint32_t>& hz) {
    constexpr uint32_t kCentres[] = {50, 550, 1000, 15000};
    return band_map_set(&map, kCentres, 4, hz.data(), hz.size());
  }

  Gains mapped(const std::vector<int32_t>& gains) {
    Gains out{};
    band_map_gains(&map, out.data(), gains.data(), -480, 480);
    return out;
  }

  mivo_vr_band_map_s map{};
};

TEST_F(BandMap, InterpolatesInFrequencyAndHoldsTheEnds) {
  ASSERT_EQ(set({100, 1000, 10000}), kBandMapRebuilt);
  // 50 Hz lies below the first band and holds 16, 550 Hz is halfway from 100 to 1000 and gets (16
  // + 160) / 2 = 88, and 15000 Hz holds -9999, clamped to -480.
  EXPECT_EQ(mapped({16, 160, -9999}), (Gains{16, 88, 160, -480}));
  // The halfway value of -0.5 comes out as -1.
  EXPECT_EQ(mapped({-1, 0, 0}), (Gains{-1, -1, 0, 0}));

  const uint32_t flags[] = {0, 7, 0};
  std::array<uint32_t, 4> out{};
  EXPECT_TRUE(band_map_flags(&map, out.data(), flags));
  EXPECT_EQ(out, (std::array<uint32_t, 4>{0, 1, 1, 0}));
  // The same flags again change nothing, which the result reports.
  EXPECT_FALSE(band_map_flags(&map, out.data(), flags));

  ASSERT_EQ(set({3000}), kBandMapRebuilt);
  EXPECT_EQ(mapped({96}), (Gains{96, 96, 96, 96}));
}

TEST_F(BandMap, RefusedRecordsLeaveTheLastMapInForce) {
  std::vector<uint32_t> too_many;
  for (uint32_t band = 1; band <= 21; ++band) too_many.push_back(100 * band);

  ASSERT_EQ(set({100, 1000}), kBandMapRebuilt);
  EXPECT_EQ(set({100, 1000}), kBandMapUnchanged);
  for (const auto& refused : {too_many, {}, {100, 100}, {10, 15}, {200, 100}}) {
    EXPECT_FALSE(band_map_accepts(refused.data(), refused.size()));
    EXPECT_EQ(set(refused), kBandMapRefused);
    EXPECT_EQ(mapped({0, 160}), (Gains{0, 80, 160, 160}));
  }
  const uint32_t accepted[] = {100, 1000};
  EXPECT_TRUE(band_map_accepts(accepted, 2));
  // The same record is rebuilt here, not reported as unchanged, because a refusal came between.
  EXPECT_EQ(set({100, 1000}), kBandMapRebuilt);
}

TEST_F(BandMap, AFlatCurveStaysFlat) {
  const uint32_t hz[] = {20, 20000};
  band_map_set(&map, kBandCentres[2].data(), kMaxBands, hz, 2);
  for (int32_t gain = -480; gain <= 480; ++gain) {
    const int32_t gains[] = {gain, gain};
    PerBand<int32_t> out{};
    band_map_gains(&map, out.data(), gains, -480, 480);
    for (int32_t value : out) ASSERT_EQ(value, gain);
  }
}

}  // namespace
}  // namespace mivo
