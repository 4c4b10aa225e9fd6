// Gains over a bed, against values worked out by hand from the speakers' positions.
#include "engine/spatial/objects/object_renderer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/spatial/binaural/render_element.h"
#include "engine/spatial/objects/object_gains.h"
#include "tests/support/dirty_block.h"
#include "tests/support/signals.h"

namespace {

using namespace mivo;

constexpr float kHalf = 0.70710678f;  // of the power
constexpr uint32_t kStereo = 0x1, kFiveOne = 0xF, kSevenOne = 0x1F, kAllSpeakers = 0x7FFFF;

// Places run from 0 to 1: left to right, front to back, floor to ceiling. A place of 1 would be
// 32768, one more than the format holds, hence the cap at 32767. A gain of 4096 stands for 1.
object_element_s point(double x, double y, double z = 0, uint32_t zone = 0,
                       std::array<uint32_t, 2> flags = {}) {
  const auto q15 = [](double value) { return std::min(static_cast<int32_t>(value * 32768), 32767); };
  return {.type = kElementPoint,
          .x = q15(x),
          .y = q15(y),
          .z = q15(z),
          .zone = zone,
          .has_height = true,
          .force_flags = flags,
          .active = true,
          .gain = 4096};
}

object_element_s channel(uint32_t code, object_element_type_e type = kElementChannel) {
  return {.type = type, .channel_code = code, .active = true, .gain = 4096};
}

// One element on one bed. Speakers left out of the map are checked for silence, so a gain that
// leaks into the wrong channel fails the case too.
struct Case {
  uint32_t groups;
  object_element_s element;
  std::map<uint32_t, float> gains;  // by speaker; all others are 0
};

void expect_gains(const std::vector<Case>& cases, const metadata_decoded_mix_s& mix = {},
                  const object_shaping_s& shaping = {}) {
  for (const Case& c : cases) {
    renderer_core_pair_s cores;
    renderer_cores_init(&cores, c.groups);
    cores.bed.shaping = shaping;
    BedGains gains{}, expected{};
    layout_fold(cores, c.element, mix, gains);
    // The maps name speakers, while gains are stored by bed channel, and a speaker's channel
    // depends on which others the bed has.
    for (const auto& [speaker, gain] : c.gains) expected[bed_index(cores.bed.speakers, speaker)] = gain;
    for (size_t i = 0; i < gains.size(); ++i)
      EXPECT_NEAR(gains[i], expected[i], 1e-3) << "case " << &c - cases.data() << ", bed channel " << i;
  }
}

TEST(ObjectGains, APointAtAnySpeakerOfAnyBedSoundsFromItAlone) {
  for (const uint32_t groups : {kStereo, kFiveOne, kBedGroups512, kBedGroups714, kAllSpeakers}) {
    const speaker_set_t set = speaker_set_from_groups(groups);
    for (uint32_t speaker = 0; speaker < kSpeakerCount; ++speaker) {
      // The LFE is no target for panning, so a point at its position could not sound from it
      // alone.
      if (!has_speaker(set, speaker) || speaker == kSpeakerLfe) continue;
      const auto [x, y, z] = speaker_position(set, speaker);
      expect_gains({{groups, point(x, y, z), {{speaker, 1}}}});
    }
  }
}

TEST(ObjectGains, HaveUnitEnergyAnywhereInAnyZone) {
  std::mt19937 random(1);
  // Runs from -0.1 to 1.099, so that places outside the room are covered as well.
  const auto coordinate = [&] { return static_cast<double>(random() % 1200) / 1000 - 0.1; };
  for (const uint32_t groups : {kStereo, kBedGroups512, kBedGroups714, kAllSpeakers}) {
    renderer_core_pair_s cores;
    renderer_cores_init(&cores, groups);
    for (uint32_t trial = 0; trial < 700; ++trial) {
      // Drawn one declarator after another, which fixes their order. As arguments of one call they
      // could be drawn in any order, and a failing trial would differ between compilers.
      const double x = coordinate(), y = coordinate(), z = coordinate();
      BedGains gains{};
      ASSERT_NEAR(object_gains_compute(
                      cores.bed, point(x, y, z, trial % 7, {trial % 3 == 0, trial % 2 * 255}), {}, gains),
                  1, 1e-5)
          << groups << " " << trial;
    }
  }
}

TEST(ObjectGains, ZonesSnappingAndSpread) {
  // Zone 2 passes over the sides only where the bed has a back pair: in 7.1 the middle of the wall
  // is shared by front and back, in 5.1 the side speaker still plays. Snapping takes 0.19 to the
  // left speaker, but 0.25 is just as far from left as from centre and stays shared. A spread of
  // 16384 empties the centre for a point in the middle, yet at 0.25 it gives the same pair as
  // plain panning.
  expect_gains({
      {kSevenOne, point(0, 0.75, 0, 1), {{kSpeakerLeft, 1}}},
      {kSevenOne, point(0, 0.5, 0, 2), {{kSpeakerLeft, kHalf}, {kSpeakerBackLeft, kHalf}}},
      {kFiveOne, point(0, 1, 0, 2), {{kSpeakerSideLeft, 1}}},
      {kSevenOne, point(0, 1, 0, 3), {{kSpeakerSideLeft, 1}}},
      {kSevenOne, point(0, 0, 0, 4), {{kSpeakerCentre, 1}}},
      {kSevenOne, point(1, 0, 0, 5), {{kSpeakerSideRight, 1}}},
      {kBedGroups714, point(0, 1, 1, 6), {{kSpeakerTopFrontLeft, 1}}},
      {kFiveOne, point(0.19, 0, 0, 0, {1, 0}), {{kSpeakerLeft, 1}}},
      {kFiveOne, point(0.25, 0, 0, 0, {1, 0}), {{kSpeakerLeft, kHalf}, {kSpeakerCentre, kHalf}}},
      {kFiveOne, point(0.5, 0, 0, 0, {0, 16384}), {{kSpeakerLeft, kHalf}, {kSpeakerRight, kHalf}}},
      {kFiveOne, point(0.25, 0, 0, 0, {0, 16384}), {{kSpeakerLeft, kHalf}, {kSpeakerCentre, kHalf}}},
  });
}

TEST(ObjectGains, ChannelsAndLayoutSpeakersWithoutASpeakerArePanned) {
  const object_element_s zenith = {
      .type = kElementFirstLayout, .speaker_number = 4, .active = true, .gain = 2048};
  // A channel whose speaker is in the bed goes straight to it, and others are panned to what is
  // there, except that an LFE without a speaker gives silence. The zenith has a gain of 2048,
  // which is a half, so each of its two speakers gets half of kHalf.
  expect_gains({
      {kBedGroups714, channel(kCodeRightTopBack), {{kSpeakerTopBackRight, 1}}},
      {kBedGroups512, channel(kCodeSecondLfe), {{kSpeakerLfe, 1}}},
      {kStereo, channel(kCodeLfe), {}},
      {kStereo, channel(kCodeCentre), {{kSpeakerLeft, kHalf}, {kSpeakerRight, kHalf}}},
      {kBedGroups512, channel(kCodeLeftTopFront), {{kSpeakerTopMiddleLeft, 1}}},
      {kBedGroups512, channel(kCodeRightBack), {{kSpeakerSideRight, 1}}},
      {kBedGroups512, zenith, {{kSpeakerTopMiddleLeft, kHalf / 2}, {kSpeakerTopMiddleRight, kHalf / 2}}},
  });
}

TEST(ObjectGains, TheMixModeFoldsTheBackOfTheRoom) {
  // The two gains at the back are the cosine and sine of 30 degrees, so their power still adds up
  // to 1. Places no farther back than the side speakers are left as they are.
  expect_gains({{kBedGroups512, point(0, 1), {{kSpeakerSideLeft, 0.8660254f}, {kSpeakerSideRight, 0.5f}}},
                {kBedGroups512, point(1, 0.5), {{kSpeakerSideRight, 1}}},
                {kBedGroups512, point(1, 0.5, 1), {{kSpeakerTopMiddleRight, 1}}}},
               {.mode = kMixModeLeanIn});
  // Halfway between side and back each would get kHalf. The back's share is added to the side as
  // amplitude, which gives 1.414 and not unit energy.
  expect_gains({{kBedGroups512, point(1, 0.75), {{kSpeakerSideRight, 2 * kHalf}}}},
               {.mode = kMixModeOwnSide});
}

TEST(ObjectGains, ADownmixRecordPlacesTheChannelsThatTheBedLacks) {
  const auto folded = [](uint32_t code) { return channel(code, kElementChannelWithDownmix); };
  metadata_decoded_mix_s mix{};
  // The factors differ from one another so that a result shows which of them were used. The zero
  // in top_back leaves that pair no direct way to the front.
  mix.downmix = {.centre_to_front = 0.7f,
                 .side_to_front = 0.5f,
                 .lfe_to_front = 0.1f,
                 .wide_to_front = 0.9f,
                 .back_to_side = 0.8f,
                 .top_front = {0.11f, 0.12f, 0.13f, 0.14f, 0.15f},
                 .top_middle = {0.21f, 0.22f, 0.23f, 0.24f, 0.25f},
                 .top_back = {0.31f, 0.32f, 0.33f, 0, 0.36f},
                 .top_to_top_middle = 0.6f};
  // Where a target is missing too, factors are chained: in stereo the left back gets 0.8 * 0.5 =
  // 0.4, and the right top back 0.36 * 0.5 = 0.18. The left top front has a direct factor of 0.14
  // and takes that alone, without adding its way through the side.
  expect_gains(
      {
          {kBedGroups512, folded(kCodeCentre), {{kSpeakerCentre, 1}}},
          {kStereo, folded(kCodeCentre), {{kSpeakerLeft, 0.7f}, {kSpeakerRight, 0.7f}}},
          {kStereo, folded(kCodeLfe), {{kSpeakerLeft, 0.1f}, {kSpeakerRight, 0.1f}}},
          {kStereo, folded(kCodeRightSide), {{kSpeakerRight, 0.5f}}},
          {kStereo, folded(kCodeLeftBack), {{kSpeakerLeft, 0.4f}}},
          {kStereo, folded(kCodeLeftTopFront), {{kSpeakerLeft, 0.14f}}},
          {kStereo, folded(kCodeRightTopBack), {{kSpeakerRight, 0.18f}}},
          {kFiveOne, folded(kCodeRightTopFront), {{kSpeakerRight, 0.14f}, {kSpeakerSideRight, 0.15f}}},
          {kBedGroups512, folded(kCodeRightBack), {{kSpeakerSideRight, 0.8f}}},
          {kBedGroups512, folded(kCodeLeftWide), {{kSpeakerLeft, 0.9f}}},
          {kBedGroups512, folded(kCodeRightTopBack), {{kSpeakerTopMiddleRight, 0.6f}}},
          {kBedGroups714,
           folded(kCodeLeftTopMiddle),
           {{kSpeakerLeft, 0.21f}, {kSpeakerSideLeft, 0.22f}, {kSpeakerBackLeft, 0.23f}}},
      },
      mix);

  mix.downmix_to_neighbours = true;
  // The root of 0.21² + 0.22² + 0.23² is about 0.381. That level is kept and split in equal power
  // between the top speakers in front of and behind the missing one.
  constexpr float kShare = 0.3814f * kHalf;  // of the norm of the three gains above
  expect_gains({{kBedGroups714,
                 folded(kCodeLeftTopMiddle),
                 {{kSpeakerTopFrontLeft, kShare}, {kSpeakerTopBackLeft, kShare}}}},
               mix);
}

TEST(ObjectGains, ShapingChangesLevelAndPositionUnlessAnElementHasAMixEntry) {
  const auto db = [](double value) { return static_cast<float>(test::amplitude_from_db(value)); };
  object_element_s exempt = point(0, 1);
  exempt.mix_entry = 1;
  // The level falls towards the back as well as with height: y of 0.3 and z of 0.6 each cost half
  // of the 6 dB. The exempt point is at the very back and still keeps its full level.
  expect_gains({{kStereo, point(0, 0), {{kSpeakerLeft, 1}}},
                {kStereo, point(0, 0.3), {{kSpeakerLeft, db(-3)}}},
                {kStereo, point(0, 0, 0.6), {{kSpeakerLeft, db(-3)}}},
                {kFiveOne, channel(kCodeLeftSide), {{kSpeakerSideLeft, db(-6)}}},
                {kStereo, exempt, {{kSpeakerLeft, 1}}}},
               {}, {.mode = kShapeByHeight, .height_db = -6});
  // The second point agrees with edges that act in proportion to the distance and add up in
  // decibels: -4 * 0.25 - 6 * 0.5 = -4.
  expect_gains({{kFiveOne, point(0.5, 0), {{kSpeakerCentre, db(2)}}},
                {kStereo, point(0, 0.25, 0.5), {{kSpeakerLeft, db(-4)}}}},
               {}, {.mode = kShapeByEdges, .edges = {.back = -4, .top = -6, .centre = 2}});

  // The strongest shape moves the middle of the room to 0.9.
  const object_shaping_s warped = {.mode = kShapeByEdges, .warp_x = warp_record_from_shape(16)};
  EXPECT_NEAR(object_warp(warped, {0.5f, 0, 0}).x, 0.9, 1e-5);
  EXPECT_NEAR(object_warp(warped, {0.0501f, 0, 0}).x, 0.05, 1e-3);
  // The level moves in thirds of the given -6 dB and does not follow the order of the indices: 23
  // gets -4, while 15 gets -6.
  for (const auto& [index, level] : {std::pair{5u, 0}, {6u, -2}, {23u, -4}, {15u, -6}})
    EXPECT_NEAR(layout_row_factor(30, index, -6), db(level), 1e-4) << index;
}

TEST(ObjectRenderer, RampsInWholeStepsAndFadesInWhatStarts) {
  constexpr object_renderer_config_s kConfig = {kStereo, 2};
  test::DirtyBlock memory(object_renderer_size(kConfig)), scratch(object_renderer_scratch_size(kConfig));
  object_renderer_s* renderer = object_renderer_init(kConfig, 64, memory.get());
  std::vector elements = {point(0, 0)};
  // Each call moves the renderer on by one block of 64, so the expectations below depend on their
  // order. The elements are captured by reference, and changes to them count from the next call.
  const auto left_gain = [&](bool is_new, uint32_t ramp_length = 0) {
    return object_gain_update(renderer, {elements, {}, ramp_length, is_new}, 1, scratch.get()).data[0][0];
  };

  // A ramp of 100 covers more than one block and takes two whole steps of a half, so it ends at
  // 128.
  EXPECT_EQ(left_gain(true, 100), 0.5);
  EXPECT_EQ(left_gain(false), 1);
  EXPECT_EQ(left_gain(false), 1);

  elements[0].active = false;
  EXPECT_EQ(left_gain(true, 256), 0.75);
  elements[0].active = true;
  // An element that becomes active starts from silence and not from the 0.75 its fade-out had
  // reached: a quarter of the way is 0.25.
  EXPECT_EQ(left_gain(true, 256), 0.25);
  EXPECT_EQ(left_gain(true), 1);

  elements.push_back(point(1, 0));
  // A new number of elements starts all of them afresh. The first one, which stood at 1, is back
  // at the first of two steps.
  EXPECT_EQ(left_gain(true, 128), 0.5);
}

}  // namespace
