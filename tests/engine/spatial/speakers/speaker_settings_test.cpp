/*
 * Covers the settings behind the speaker renderers: how raw words become a rendering
 * configuration, when setting one marks the engine dirty, which place and mode a bed channel
 * receives, and how the default optimization curves run over the bands. Only the engine test
 * carries state: a set call marks it dirty, and the next run hands the change on.
 */
#include <gtest/gtest.h>

#include "engine/core/base/band_tables.h"
#include "engine/core/state.h"
#include "engine/spatial/spatial_params.h"
#include "engine/spatial/speakers/advanced_virtualizer.h"
#include "tests/support/engine_rig.h"
#include "tests/support/tuning.h"

namespace mivo {
namespace {

TEST(RenderingConfig, WordsAreBroughtIntoRangeAndEveryShareStandsForFourOrMore) {
  // A share is a fraction of 32768 of the first word, which is held within 4 to 256. With 103,
  // four needs 4 * 32768 / 103 = 1272.5, so 1272 rises to 1273 and 1273 stays. With 4 the whole is
  // needed, capped at 32767; with 256 a floor of 820 applies instead. Modes outside 0 to 3 become
  // 3.
  const std::pair<std::array<int32_t, 8>, rendering_config_s> cases[] = {
      {{4, 820, 820, 820, 0, 7, 2, -1}, {4, {32767, 32767, 32767}, false, 3, 2, 3}},
      {{999, -5, 40000, 9000, -1, 0, 1, 3}, {256, {820, 32767, 9000}, true, 0, 1, 3}},
      {{103, 1272, 1273, 1274, 1, 1, 1, 1}, {103, {1273, 1273, 1274}}},
      {{-1, 0, 0, 0, 1, 1, 1, 1}, {4, {32767, 32767, 32767}}}};
  for (const auto& [words, config] : cases) EXPECT_EQ(rendering_config_from_words(words.data()), config);
  constexpr int32_t kDefaults[] = {103, 32568, 6698, 5090, 1, 1, 1, 1};
  EXPECT_EQ(rendering_config_from_words(nullptr), rendering_config_from_words(kDefaults));
}

TEST(RenderingConfig, EverySettingSetsTheRenderersUpAgainAndAnEqualAngleNothing) {
  test::Engine engine(test::speaker_info());
  mivo_vr_state_s& state = *engine;
  virtualizer_params_s& params = state.params.virtualizer;
  const test::Audio block(2, test::Signal(engine.block()));
  constexpr int32_t kConfig[] = {64, 16384, 8192, 4096, 1, 2, 2, 2};
  // The second pass sets the same words again and must still mark the engine dirty. The run in
  // between has cleared the flag, which the equal angle at the end must then leave alone.
  for (int time = 0; time < 2; ++time) {
    params.rendering_changed = false;  // as the chain leaves it once the renderers have the configuration
    mivo_vr_advanced_speaker_virtualizer_rendering_config_set(engine, kConfig);
    EXPECT_TRUE(state.dirty) << time;
    engine.run(block);
    EXPECT_TRUE(params.rendering_changed) << time;
    EXPECT_EQ(params.rendering.active, rendering_config_from_words(kConfig));
  }
  mivo_vr_virtualizer_front_speaker_angle_set(engine, params.front_angle.active);
  EXPECT_FALSE(state.dirty);
}

TEST(RenderingConfig, EachBedChannelGetsItsPlaceAndItsGroupsMode) {
  const rendering_config_s config = {.front_mode = 2, .centre_mode = 3, .surround_mode = 1};
  // x runs from left to right, y from front to back and z upwards, with 32767 as the far end. In
  // eight channels with heights, the place of `kLeftBack` holds a height channel, hence its z of
  // 32767.
  const auto place = [&](uint32_t channels, bool has_heights, uint32_t channel) {
    std::array<render_element_s, kMaxBedChannels> elements{};
    element_positions_update(elements.data(), channels, has_heights, config);
    const render_element_s& element = elements[channel];
    return std::array{element.position.x, element.position.y, element.position.z,
                      static_cast<int32_t>(element.mode)};
  };
  EXPECT_EQ(place(12, true, kRight), (std::array{32767, 0, 0, 2}));
  EXPECT_EQ(place(12, true, kCentre), (std::array{16384, 0, 0, 3}));
  EXPECT_EQ(place(12, true, kLfe), (std::array{0, 0, 0, 0}));
  EXPECT_EQ(place(12, true, kLeftBack), (std::array{0, 32767, 0, 1}));
  EXPECT_EQ(place(12, true, kLeftTopFront), (std::array{6923, 0, 32767, 1}));
  EXPECT_EQ(place(12, true, kRightTopBack), (std::array{32767, 32767, 32767, 1}));
  EXPECT_EQ(place(8, true, kLeftBack), (std::array{0, 16384, 32767, 1}));
  EXPECT_EQ(place(1, false, kLeft), (std::array{16384, 0, 0, 2}));
}

TEST(DsoCurves, HoldTheirEndsAndRunStraightBetweenTheirPoints) {
  dso_params_s params;
  dso_params_init(&params, kBandCentres[2].data(), kBandCounts[2]);
  // 47 Hz, 3000 Hz, 3750 Hz and 19688 Hz.
  for (const auto& [band, level] : {std::pair{0, 122}, {11, 120}, {12, 140}, {19, 207}})
    EXPECT_NEAR(params.curves.curve_a[band], level, 1) << band;
  EXPECT_EQ(params.curves.curve_a, params.curves.curve_b);
}

}  // namespace
}  // namespace mivo
