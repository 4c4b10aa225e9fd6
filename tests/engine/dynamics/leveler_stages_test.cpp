/*
 * Tests the leveler's calculations one at a time, without an engine: gain curves from presets and
 * metadata, conversion between level and loudness, the loudness estimate over successive blocks,
 * and the volume mapping. Levels and gains use an internal scale, which the helpers convert from
 * and to dB so that expectations can be written in dB. Curves and conversions depend on their
 * arguments alone, but the estimator carries state, so its steps must stay in order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/dynamics/leveler/band_record.h"
#include "engine/dynamics/leveler/curve.h"
#include "engine/dynamics/leveler/loudness_curves.h"
#include "engine/dynamics/leveler/loudness_estimate.h"
#include "engine/dynamics/leveler/volume_modeler.h"

namespace mivo {
namespace {

constexpr float kTimeFactor = -2769.97437f;
constexpr float kLoudnessPerDb = 0.003429012f;

// The curve takes a level and returns a gain on the same scale, so one factor serves both ways: 20
// dB goes in as about 0.0686.
double metadata_gain_db(const mivo_vr_drc_metadata_s& metadata, float level_db) {
  const leveler_curve_s curve = volume_leveler_metadata_curve_build(metadata, kTimeFactor).curve;
  return volume_leveler_curve_eval(curve, level_db * kLoudnessPerDb) / kLoudnessPerDb;
}

TEST(LevelerCurve, PresetsHaveNoStepAndNeverReverseTheLoudness) {
  constexpr float kStep = 1e-4f;
  for (const LevelerPresets* presets : {&kLevelingCurves, &kCompressionCurves}) {
    // A copy, because the rebuild at the end of the inner loop writes into it. The first pass
    // checks the curve as stored, the second as rebuilt.
    for (leveler_curve_s curve : *presets) {
      for (int rebuilt = 0; rebuilt < 2; ++rebuilt) {
        EXPECT_EQ(volume_leveler_curve_eval(curve, 0.0f), 0);
        for (float x = -0.2f; x < 0.1f; x += kStep) {
          // As the level rises by one step, the gain may fall by no more than that step and may
          // not rise. The level plus its gain therefore never goes down. The 1e-7 allows for
          // rounding.
          const float fall =
              volume_leveler_curve_eval(curve, x) - volume_leveler_curve_eval(curve, x + kStep);
          ASSERT_TRUE(fall > -1e-7f && fall < kStep + 1e-7f) << x;
        }
        volume_leveler_curve_build(&curve, 0.02f, 0.3f, 0.01f);
      }
    }
  }
}

TEST(LevelerCurve, MetadataRunsThroughItsPoints) {
  mivo_vr_drc_metadata_s metadata{.boost_count = 2,
                                  .boost_points = {{-15, 6}, {-25, 8}},
                                  .dead_zone_low = -3,
                                  .dead_zone_high = 2,
                                  .cut_count = 2,
                                  .cut_points = {{12, -5}, {22, -14}}};
  // Between points the gain is a straight line: -20 lies halfway from -15 to -25 and gets 7, and
  // -9 lies halfway from the dead zone's edge to -15 and gets 3. Beyond the outermost points the
  // last gain holds.
  const std::pair<float, double> points[] = {{-60, 8}, {-20, 7}, {-9, 3},    {-3, 0},
                                             {2, 0},   {6, -2},  {17, -9.5}, {60, -14}};
  for (const auto& [level, gain] : points)
    EXPECT_NEAR(metadata_gain_db(metadata, level), gain, 1e-4) << level;

  // The second boost point is still in the array, but the count excludes it, so the boost now
  // stops at 6.
  metadata.boost_count = 1;
  metadata.cut_count = 0;
  EXPECT_NEAR(metadata_gain_db(metadata, -60), 6, 1e-4);
  EXPECT_EQ(metadata_gain_db(metadata, 60), 0);
}

TEST(LevelerCurve, DegenerateMetadataStaysFiniteAndStable) {
  // Both points on each side sit on the edge of the dead zone, so the segments have no width to
  // divide by. The times are negative, too long or close to overflow; UINT32_MAX - 100 has the
  // same bits as -101 and comes out as 0, like the negative attack.
  const mivo_vr_drc_metadata_s stacked{.reference_level = -40,
                                       .boost_count = 2,
                                       .boost_points = {{-3, 6}, {-3, 8}},
                                       .dead_zone_low = -3,
                                       .dead_zone_high = 2,
                                       .cut_count = 2,
                                       .cut_points = {{2, -5}, {2, -14}},
                                       .attack_time = -100,
                                       .release_time = 12000,
                                       .fast_attack_time = INT32_MAX,
                                       .fast_release_time = UINT32_MAX - 100};
  EXPECT_NEAR(metadata_gain_db(stacked, -20), 6, 1e-4);
  EXPECT_EQ(metadata_gain_db(stacked, 20), 0);

  const auto [curve, times, reference] = volume_leveler_metadata_curve_build(stacked, kTimeFactor);
  // The reference of -40 is out of range and comes back as -31 dB.
  EXPECT_FLOAT_EQ(reference, level_from_db(-31));
  for (float too_short : {times.attack, times.fast_release, times.fast_drop_release}) EXPECT_EQ(too_short, 0);
  for (float too_long : {times.fast_attack, times.release, times.drop_release})
    EXPECT_TRUE(too_long > 0.999f && too_long < 1) << too_long;
}

TEST(LevelerLoudness, ConversionsInvertEachOtherAndGoOnPastTheCurves) {
  for (float level = -0.24f; level < 0.999f; level += 0.013f) {
    for (float back :
         volume_leveler_level_from_loudness(volume_leveler_loudness_from_level(filled_row(level))))
      ASSERT_NEAR(back, level, 2e-6);
  }
  const auto loudness_at = [](float level) {
    return volume_leveler_loudness_from_level(filled_row(level))[10];
  };
  EXPECT_NEAR(loudness_at(level_from_db(80)) - loudness_at(level_from_db(70)), 10 * kLoudnessPerDb, 0.001);
  // Equal steps of level on either side of 1 must give equal steps of loudness, so the line goes
  // on straight past the end.
  EXPECT_NEAR(loudness_at(1.2f) - loudness_at(1), loudness_at(1) - loudness_at(0.8f), 0.001);

  // A loudness far below the curves maps to a level just under the lowest audible one of each
  // band, not to something arbitrarily low.
  const BandRow below_the_curves = volume_leveler_level_from_loudness(filled_row(-0.99f));
  for (uint32_t band = 0; band < kMaxBands; ++band) {
    EXPECT_LT(below_the_curves[band], kLowestAudibleLevels[band]);
    EXPECT_GT(below_the_curves[band], kLowestAudibleLevels[band] - 0.05f);
  }
}

TEST(LevelerLoudness, ReportsOnsetsAfterPausesAndRestartsAfterDrops) {
  loudness_estimator_s estimator;
  leveler_band_record_s record{.groups = 1, .bands = kMaxBands};
  const auto hear = [&](double db, int blocks = 1) {
    record.levels[kOverall] = filled_row(level_from_db(db));
    loudness_estimate_s estimate{};
    // Repeats the same level and keeps the estimate of the last block.
    while (blocks--)
      estimate = volume_leveler_loudness_estimate(estimator, kLevelerTables[2].estimator, record, false,
                                                  level_from_db(40));
    return estimate;
  };
  EXPECT_TRUE(hear(35).restart);
  EXPECT_GT(hear(35, 400).maturity, 0.99);
  // The pause has to be long enough: after 46 quiet blocks the return to 35 dB is no onset, after
  // 47 it is.
  EXPECT_FALSE(hear(20, 46).jump());
  EXPECT_FALSE(hear(35).onset);
  hear(20, 47);
  EXPECT_TRUE(hear(35).onset);

  hear(35, 2);
  // The drop itself does not restart the estimate; the first block back at 35 dB does, and the
  // maturity begins again near 0.
  EXPECT_FALSE(hear(10).restart);
  const loudness_estimate_s after_drop = hear(35);
  EXPECT_TRUE(after_drop.restart);
  EXPECT_LT(after_drop.maturity, 0.02);
}

TEST(VolumeModeler, MapsFullVolumeToNoChangeAndTheLowestToMute) {
  EXPECT_EQ(volume_modeler_map(0), 0);
  EXPECT_NEAR(volume_modeler_map(level_from_db(-30)), -0.113421753, 1e-6);
  // Written as the midpoint of two values, about -0.92976. Still lower volumes end at exactly -1,
  // the mute checked last.
  EXPECT_NEAR(volume_modeler_map(level_from_db(-99)), (-0.996738732 - 0.862772107) / 2, 1e-6);
  EXPECT_NEAR(volume_modeler_map(0.25f), 0.116434, 1e-6);
  EXPECT_EQ(volume_modeler_map(-0.9f), -1);
}

}  // namespace
}  // namespace mivo
