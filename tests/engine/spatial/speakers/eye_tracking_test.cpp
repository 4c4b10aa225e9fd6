/*
 * Follows the eyes of the listener from their coordinates to the sound of the three speaker pairs.
 * The geometry turns the x of both eyes into two speaker angles that move by a limited step per
 * block, and the engine derives the gains and filters from them. The tests check the angles alone,
 * then the gains and the bound on the output through an engine, then one direct call of the
 * virtualizer, and last that movement makes no click.
 */
#include <gtest/gtest.h>

#include "engine/core/chain/three_pair_path.h"
#include "engine/spatial/speakers/eye_geometry.h"
#include "engine/spatial/speakers/virtualizer.h"
#include "tests/engine/spatial/speakers/sub_bands.h"
#include "tests/support/engine_rig.h"

namespace mivo {
namespace {

using Angles = std::array<int32_t, 2>;

TEST(EyeGeometry, TheAnglesFollowTheListenerByTwoDegreesABlock) {
  eye_geometry_s eyes;
  // An eye at -999 gives no position, so the angles keep their start of 20 degrees. The next
  // update aims at 15 and gets as far as 18.
  eye_geometry_update(&eyes, -999, 50);
  EXPECT_EQ(eyes.angles, (Angles{20, 20}));
  eye_geometry_update(&eyes, 3, -3);
  EXPECT_EQ(eyes.angles, (Angles{18, 18}));

  struct Case {
    int32_t left_x, right_x;
    Angles angles;
    ListenerPosition position;
  };
  // The state runs on from row to row, so their order matters: the last one has an eye at -999 and
  // has to keep the result before it. With the eyes around 10, the angles become 15 - 10 = 5 and
  // 15 + 10 = 25.
  const Case cases[] = {{3, -3, {15, 15}, ListenerPosition::kBetween},
                        {13, 7, {5, 25}, ListenerPosition::kBetween},
                        {23, 17, {0, 30}, ListenerPosition::kBeyondLeft},
                        {-27, -33, {35, -10}, ListenerPosition::kBeyondRight},
                        {-999, 0, {35, -10}, ListenerPosition::kBeyondRight}};
  for (const auto& [left_x, right_x, angles, position] : cases) {
    // Twenty steps of two degrees make 40, just the longest way between two rows, from 30 to -10.
    for (int block = 0; block < 20; ++block) eye_geometry_update(&eyes, left_x, right_x);
    EXPECT_EQ(eye_geometry_speakers(eyes).speaker_angles, angles) << left_x;
    EXPECT_EQ(eye_geometry_speakers(eyes).position, position) << left_x;
  }
}

class EyeTracking : public testing::Test {
 protected:
  EyeTracking() {
    engine_.set_mode(MIVO_VR_MODE_SPEAKER_PAIRS);
    // The decoder and the boost would change levels too, so both are off.
    mivo_vr_surround_decoder_enable_set(engine_, 0);
    mivo_vr_surround_boost_set(engine_, 0);
    mivo_vr_eyes_tracking_enable_set(engine_, 1);
  }

  void move_to(int32_t x) {
    const int32_t eyes[] = {x, 0, 0, x, 0, 0};
    mivo_vr_eyes_coordinates_set(engine_, 6, eyes);
  }

  test::Engine engine_;
};

TEST_F(EyeTracking, TheNearerSpeakersAreTheQuieter) {
  move_to(10);
  const test::Audio out = engine_.run(test::Audio(6, test::sine(15000, -30, engine_.frames(0.1), 48000)));
  // Front and surround on one side share a gain, and the centre has none.
  const std::pair<uint32_t, double> gains[] = {
      {kLeft, -3.72}, {kRight, -2.4}, {kCentre, 0}, {kLeftSurround, -3.72}, {kRightSurround, -2.4}};
  for (const auto& [channel, db] : gains)
    EXPECT_NEAR(test::tone_db(test::settled(out[channel]), 15000, 48000), -30 + db, 0.05) << channel;
}

TEST_F(EyeTracking, EveryPositionGivesABoundedOutput) {
  const test::Audio block = test::uncorrelated_noise(6, -30, engine_.block());
  // One engine goes through the positions in order, so the filters are still on their way while
  // most blocks play.
  for (int32_t x = -999; x <= 999; ++x) {
    move_to(x);
    ASSERT_LT(test::peak(engine_.run(block)), 0.5) << x;
  }
}

TEST_F(EyeTracking, TheGainsStayWithinTheChannelsOfTheFrame) {
  move_to(10);
  // A block of silence brings the new position into the state before the virtualizer is called
  // directly.
  engine_.run(test::Audio(6, test::Signal(engine_.block())));
  mivo_vr_state_s* state = engine_;
  const test::SteadyBlock storage{1, 1, 1, 1, 1, 1, 1, 1};
  // The view shows six of the eight channels. The two behind it hold 1s that a write past the
  // frame would change.
  mivo_vr_band_frame_s frame = {.main = band_buffer_view(storage.buffer, 0, 6)};
  test::DirtyBlock scratch(virtualizer_scratch_size());
  block_s block = {.state = *state,
                   .params = state->params,
                   .rate = *state->rate,
                   .frame = frame,
                   .extension = frame,
                   .mode = MIVO_VR_MODE_SPEAKER_PAIRS,
                   .scratch = scratch.get()};
  virtualize_three_pairs(block);
  // The same -2.4 dB as above, now as a factor.
  EXPECT_NEAR(storage.at(kRightSurround, kBins - 1).real(), 0.75859851, 1e-6);
  for (const uint32_t beyond : {kLeftBack, kRightBack}) EXPECT_EQ(storage.at(beyond, kBins - 1), 1.0);
}

TEST_F(EyeTracking, AListenerWhoCrossesTheWholeRangeCausesNoClick) {
  constexpr int32_t kStops[] = {-998, -200, -30, -17, -8, 0, 16, 17, 60, 400, 999, -40, 40};
  constexpr size_t kFramesPerStop = 12 * 256;
  // One tone runs through all the stops and is cut into pieces, so it has no break of its own
  // where the position changes.
  const test::Signal tone = test::sine(1000, -20, std::size(kStops) * kFramesPerStop, 48000);
  for (size_t stop = 0; stop < std::size(kStops); ++stop) {
    move_to(kStops[stop]);
    const auto start = tone.begin() + static_cast<ptrdiff_t>(stop * kFramesPerStop);
    const test::Audio out = engine_.run(test::only_in(kLeftSurround, 6, {start, start + kFramesPerStop}));
    // At the first stop the tone itself sets in, and that would count as a click.
    if (stop == 0) continue;
    for (const uint32_t channel : {kLeftSurround, kRightSurround}) {
      // What a click would leave far above the tone, where the filters change.
      const test::Samples change = test::Samples(out[channel]).first(1024);
      EXPECT_LT(test::band_db(change, 3000, 20000, 48000), -85) << kStops[stop];
    }
    // Silence would pass the check for clicks as well, so the output also needs a lower bound.
    EXPECT_GT(test::peak(out), 0.03) << kStops[stop];
    EXPECT_LT(test::peak(out), 0.2) << kStops[stop];
  }
}

}  // namespace
}  // namespace mivo
