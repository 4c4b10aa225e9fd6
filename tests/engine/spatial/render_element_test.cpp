/*
 * Feeds single objects to render_element_from_object and checks the position, LFE flag, gain, mode
 * and presence that it leaves in the render element.
 */
#include "engine/spatial/binaural/render_element.h"

#include <gtest/gtest.h>

#include "engine/spatial/objects/object_element.h"

namespace {

using namespace mivo;

TEST(RenderElement, EachKindOfObjectFindsItsPlace) {
  // Differs from each expected position but the last, so a target that was left alone shows up.
  // Only the unplaced object may keep it; an unknown code or speaker number has to bring the
  // position back to zero.
  constexpr CubePosition kBefore = {7, 8, 9};
  const auto speaker = [](uint32_t family, uint32_t number) {
    // Families count from 1, so family 2 becomes kElementFirstLayout + 1.
    return object_element_s{.type = object_element_type_e{kElementFirstLayout + family - 1},
                            .speaker_number = number};
  };
  const struct {
    object_element_s object;
    CubePosition position;
    bool lfe;
  } cases[] = {
      {{.type = kElementChannel, .channel_code = kCodeLeftWide}, {0, 5461, 0}},
      {{.type = kElementChannelWithDownmix, .channel_code = kCodeSecondLfe}, {}, true},
      {{.type = kElementChannel, .channel_code = 18}, {}},
      {speaker(2, 12), {25877, 21866, 24350}},
      {speaker(6, 81), {16384, 16384, 32767}},
      {speaker(6, 82), {}},
      {speaker(3, 12), {}},
      {{.type = kElementSized, .x = 1, .y = 2, .z = -3}, {1, 2, -3}},
      {{.type = kElementUnplaced, .x = 1}, kBefore},
  };
  for (const auto& [object, position, lfe] : cases) {
    // The flag starts out true, so a row that expects false proves that it was cleared.
    render_element_s element = {.lfe = true, .position = kBefore};
    render_element_from_object(&element, &object);
    EXPECT_EQ(element.position, position) << object.type;
    EXPECT_EQ(element.lfe, lfe) << object.type;
  }
}

TEST(RenderElement, AMutedObjectHasNoGainAndAnUnknownModeIsIgnored) {
  object_element_s object = {.type = kElementChannel, .channel_code = kCodeLeft, .mode = 4, .gain = 100};
  render_element_s element{};
  render_element_from_object(&element, &object);
  EXPECT_TRUE(element.gain == 0 && element.mode == kDefaultRenderMode && !element.present);

  // Both flags change together; the gain of 100 that came out as 0 before now passes unchanged.
  object.active = object.present = true;
  object.mode = kNearMode;
  render_element_from_object(&element, &object);
  EXPECT_TRUE(element.gain == 100 && element.mode == kNearMode && element.present);
}

}  // namespace
