#include <gtest/gtest.h>

#include "engine/core/base/band_tables.h"
#include "engine/spatial/spatial_params.h"
#include "engine/spatial/speakers/advanced_virtualizer.h"

namespace mivo {
namespace {

TEST(RenderingConfig, WordsAreBroughtIntoRangeAndEveryShareStandsForFourOrMore) {
  const std::pair<std::array<int32_t, 8>, rendering_config_s> cases[] = {
      {{4, 820, 820, 820, 0, 7, 2, -1}, {4, {32767, 32767, 32767}, false, 3, 2, 3}},
      {{999, -5, 40000, 9000, -1, 0, 1, 3}, {256, {820, 32767, 9000}, true, 0, 1, 3}},
      {{103, 1272, 1273, 1274, 1, 1, 1, 1}, {103, {1273, 1273, 1274}}},
      {{-1, 0, 0, 0, 1, 1, 1, 1}, {4, {32767, 32767, 32767}}}};
  for (const auto& [words, config] : cases) EXPECT_EQ(rendering_config_from_words(words.data()), config);
  constexpr int32_t kDefaults[] = {103, 32568, 6698, 5090, 1, 1, 1, 1};
  EXPECT_EQ(rendering_config_from_words(nullptr), rendering_config_from_words(kDefaults));
}

TEST(RenderingConfig, EachBedChannelGetsItsPlaceAndItsGroupsMode) {
  const rendering_config_s config = {.front_mode = 2, .centre_mode = 3, .surround_mode = 1};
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
