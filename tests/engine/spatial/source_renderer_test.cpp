// What the bed of the headphone modes does not reach: other modes and distances, the gate, and ramps.
#include "engine/spatial/binaural/source_renderer.h"

#include <gtest/gtest.h>

#include <numbers>

#include "engine/spatial/binaural/binaural_renderer.h"
#include "tests/engine/spatial/speakers/sub_bands.h"
#include "tests/support/measured_head.h"
#include "tests/support/tuning.h"

namespace {

using namespace mivo;
using namespace test;

// The axes run from 0 to 32767 with the listener in the middle: x grows to the right and y towards
// the back, so y = 0 lies ahead.
constexpr CubePosition kListener = {16384, 16384, 0}, kAhead = {16384, 0, 0}, kLeftSide = {0, 16384, 0};
constexpr uint32_t kBin = 20;  // 2.8 kHz
constexpr double kHalfPower = std::numbers::sqrt2 / 2;

render_element_s element_at(CubePosition position, uint32_t mode = kDefaultRenderMode) {
  return {.position = position, .gain = kUnityElementGain, .mode = mode, .present = true};
}

// A renderer of one element, fed 1 in every bin.
struct Rig {
  // The head is copied out of the tuning, so a test can change its fields without touching what
  // other tests use. The renderer lives inside memory, which has to stay declared before it,
  // because members are built in the order of their declaration.
  explicit Rig(const Tuning& tuning = headphone_tuning(), bool normalisation_off = true)
      : head(*tuning.head), renderer(source_renderer_init(2, normalisation_off, memory.get())) {}

  void render(const render_element_s& element, uint32_t count = 1, float lfe_gain = 1) {
    SteadyBlock in({1});
    // One element stands behind the pointer whatever the count says. The head is passed again with
    // each call, so a changed field counts from the next render on.
    source_renderer_render(renderer, &head, &in.buffer, nullptr, &sends.buffer, &out.buffer, nullptr, count,
                           &element, scratch.get(), lfe_gain);
  }
  double ear(uint32_t side, uint32_t bin = kBin) const { return std::abs(out.at(side, bin)); }
  double send(uint32_t channel) const { return 32 * sends.at(channel, kBin).real(); }

  source_renderer_tuning_s head;
  DirtyBlock memory{source_renderer_size(2)}, scratch{source_renderer_scratch_size(2, 0)};
  source_renderer_s* renderer;
  // The 9s are overwritten and not added to: a send that is expected to be 0 would otherwise still
  // read 9.
  SteadyBlock out{9, 9}, sends{9, 9, 9, 9};
};

TEST(SourceRenderer, PannedElementsKeepTheirPower) {
  Rig rig;
  // The angle falls evenly as x grows: 90 * (1 - 8192 / 32768) = 67.5 degrees. Sine and cosine of
  // one angle square to a sum of 1, which is how the power stays the same across the way.
  const std::pair<int32_t, double> angles[] = {{0, 90}, {8192, 67.5}, {16384, 45}, {32767, 0}};
  for (const auto& [x, degrees] : angles) {
    rig.render(element_at({x, 16384, 0}, kPannedMode));
    EXPECT_NEAR(rig.ear(kLeft), std::sin(degrees * std::numbers::pi / 180), 1e-3);
    EXPECT_NEAR(rig.ear(kRight), std::cos(degrees * std::numbers::pi / 180), 1e-3);
    EXPECT_EQ(rig.send(0), 0);
  }

  // The shaped law leaks half of the lowest bins to the far ear, and a hundredth of the rest.
  rig.head.shapes_pan_law = true;
  rig.render(element_at(kLeftSide, kPannedMode));
  EXPECT_NEAR(rig.ear(kRight, 0) / rig.ear(kLeft, 0), 0.49, 0.01);
  EXPECT_NEAR(rig.ear(kRight) / rig.ear(kLeft), 0.01, 1e-3);
  double power = 0;
  // The mean is taken over the bins, since the share of the far ear differs between the lowest
  // bins and the others.
  for (uint32_t bin = 0; bin < kBins; ++bin)
    power += std::norm(rig.ear(kLeft, bin)) + std::norm(rig.ear(kRight, bin));
  EXPECT_NEAR(power / kBins, 1, 1e-4);

  // A gain of 0 silences the very next render; the source renderer itself does not glide.
  rig.render({.position = kLeftSide, .gain = 0, .mode = kPannedMode});
  EXPECT_EQ(rig.ear(kLeft), 0);
}

TEST(SourceRenderer, TheLfeFollowsItsGainAndTooManyElementsGiveSilence) {
  Rig rig(speaker_tuning(32000));
  const render_element_s lfe = {.lfe = true, .gain = kUnityElementGain / 2, .mode = kDefaultRenderMode};
  rig.render(lfe);
  // Half the element gain times an LFE gain of 4 makes the factor 2 expected below. The render
  // before it ran with a gain of 1, so this one also shows that a running renderer follows the
  // change.
  rig.render(lfe, 1, 4);
  EXPECT_NEAR(rig.ear(kLeft, 1), 2 * 2.489012, 1e-5);
  // The LFE reaches just the bins below kSplitBins; the ones above stay exactly 0.
  EXPECT_EQ(rig.out.changed_bins(kRight, 0), std::pair(0u, kSplitBins));
  // The input still has one channel, so a count of 2 is too many and the ear has to be zero in
  // each bin.
  rig.render(lfe, 2);
  EXPECT_EQ(rig.out.changed_bins(kLeft, 0), std::pair(0u, 0u));
}

// The complex form also holds the head's larger delay at low frequencies.
TEST(SourceRenderer, TheSpeakerTuningHasTheHeadsInterauralResponse) {
  Rig rig(speaker_tuning());
  // The corner is as far to the left of the listener as it is ahead, which makes the 45 degrees of
  // the measured response.
  rig.render(element_at({0, 0, 0}));
  const Audio head = head_response(45);
  const auto left = spectrum(head[kLeft], 1024), right = spectrum(head[kRight], 1024);
  const std::pair<uint32_t, size_t> centres[] = {{4, 5}, {8, 10}, {10, 14}, {19, 52}};
  for (const auto& [bin, line] : centres) {
    // Both sides are ratios of right to left, so a gain or delay common to the two ears cancels
    // out. An exact match would leave 1, that is 0 dB and no phase.
    const Phasor error = rig.out.at(kRight, bin) / rig.out.at(kLeft, bin) / (right[line] / left[line]);
    EXPECT_NEAR(db_from_amplitude(std::abs(error)), 0, 2) << bin;
    // Phase is compared only in the low bins, to within 0.15 rad or about 9 degrees; higher up the
    // level alone has to fit.
    if (bin < kSplitBins) {
      EXPECT_NEAR(std::arg(error), 0, 0.15) << bin;
    }
  }
}

TEST(SourceRenderer, ASourceLosesItsDirectionInsideTheHead) {
  Rig rig;
  rig.render(element_at(kListener));
  const double omni = rig.ear(kLeft);
  EXPECT_NEAR(db_from_amplitude(omni), kHeadphoneEarDb, 1);
  EXPECT_EQ(rig.out.at(kLeft, kBin), rig.out.at(kRight, kBin));

  // Every step of the way out, through the point where the ear is, is a small one.
  double last = omni;
  // The source walks to the left, which makes the right ear the far one. The first step repeats
  // the position of the listener, and a jump anywhere on the way would break the bound of 0.03
  // even though the whole fall is more than half.
  for (int32_t x = 16384; x > 12000; x -= 32) {
    rig.render(element_at({x, 16384, 0}));
    EXPECT_NEAR(rig.ear(kRight), last, 0.03) << x;
    last = rig.ear(kRight);
  }
  EXPECT_LT(last, omni / 2);
}

TEST(SourceRenderer, TheLevelModelFavoursTheNearerEar) {
  Rig plain, rig;
  // The source is 1.4 m away, so an offset of 0.2 m gives the two distances. Levels go with 1 /
  // distance, scaled to a power of 1: 1.6 / 2 = 0.8 and 1.2 / 2 = 0.6. Without the model each ear
  // has kHalfPower, hence the division.
  rig.head.level_model = {.ear_offset = 0.2f};
  for (Rig* each : {&plain, &rig}) each->render(element_at(kLeftSide));
  // The ears are 1.2 and 1.6 m away.
  EXPECT_NEAR(rig.ear(kLeft) / plain.ear(kLeft), 0.8 / kHalfPower, 1e-3);
  EXPECT_NEAR(rig.ear(kRight) / plain.ear(kRight), 0.6 / kHalfPower, 1e-3);
}

TEST(SourceRenderer, SendsGrowWithTheDistanceThatTheParametersSet) {
  Rig rig(speaker_tuning());
  // Renders a source at the left side and reads its distance back from send 0. Sends 0 and 2 have
  // to agree while 1 and 3 stay empty.
  const auto metres = [&](uint32_t mode) {
    rig.render(element_at(kLeftSide, mode));
    EXPECT_NEAR(rig.send(2), rig.send(0), 1e-5);
    EXPECT_TRUE(rig.send(1) == 0 && rig.send(3) == 0);
    return rig.send(0) / rig.head.send_per_metre;
  };
  const int32_t usual[] = {6592, 8192, 2545, 16284, 3349}, extreme[] = {32767, 8192, 100, 32767, 0};
  source_renderer_set_params(rig.renderer, usual);
  // The sends stay at 0 until the enable is set to 0 and the renderer invalidated. Later calls of
  // source_renderer_set_params need neither and count from the next render.
  EXPECT_EQ(metres(kNearMode), 0);
  source_renderer_set_enable(rig.renderer, 0);
  source_renderer_invalidate(rig.renderer, true);
  EXPECT_NEAR(metres(kNearMode), 1, 0.01);
  EXPECT_NEAR(metres(2), 6.4, 0.01);

  source_renderer_set_params(rig.renderer, extreme);
  EXPECT_NEAR(metres(kNearMode), 0.195, 0.01);
  EXPECT_NEAR(metres(2), 8, 0.01);  // the wall
  EXPECT_EQ(metres(3), 0);

  source_renderer_set_params(rig.renderer, nullptr);
  EXPECT_NEAR(metres(3), 1.4, 0.01);

  Rig normalised(speaker_tuning(), false);
  normalised.render(element_at(kLeftSide));
  // Uses what the last call of metres left in the rig, so nothing may be rendered with it in
  // between. The normalised ear is lower by the root of 1 + room_power.
  const double room_power = rig.head.send_normalisation * rig.send(0) * rig.send(0);
  EXPECT_NEAR(std::norm(rig.ear(kLeft) / normalised.ear(kLeft)), 1 + room_power, 1e-4);
}

TEST(SourceRenderer, AGatedRoomRunsOnAndThenStops) {
  for (const bool gated : {false, true}) {
    Rig rig;
    rig.head.gates_room = gated;
    // The hold is two slots longer than a block. After one block that sends nothing to the room,
    // the gate therefore still answers true twice and then, if gated, false.
    rig.head.room_hold_slots = kSlots + 2;
    rig.render(element_at(kAhead, 2));
    rig.render(element_at(kAhead, kNearMode));
    for (const bool runs : {true, true, !gated})
      EXPECT_EQ(source_renderer_delay_gate(rig.renderer, &rig.head, true), runs);
    // A new block that feeds the room opens the gate again.
    rig.render(element_at(kAhead, 2));
    EXPECT_TRUE(source_renderer_delay_gate(rig.renderer, &rig.head, true));
  }
}

// Without a room.
struct BinauralRig {
  // The tuning is handed over by address, so it is a member and lives as long as the renderer.
  BinauralRig() { binaural_renderer_set_tuning(renderer, &tuning); }

  Phasor left_ear(const render_element_s& element, int32_t offset, uint32_t length,
                  const int32_t* rotation = nullptr) {
    // Processing works in place: channel 0 goes in, the ears come out, and the buffer then reports
    // kEars channels instead of three.
    SteadyBlock block({1, 0, 0});
    binaural_renderer_process(renderer, &block.buffer, nullptr, 1, offset, length, &element, rotation,
                              scratch.get());
    EXPECT_EQ(block.buffer.channels, kEars);
    return block.at(kLeft, kBin);
  }

  const delay_bank_config_s config = {.diffused_channels = 1};
  const renderer_tuning_pair_s tuning = {binaural_renderer_builtin_tuning(), headphone_tuning().head};
  DirtyBlock memory{binaural_renderer_size(1, &config)}, scratch{binaural_renderer_scratch_size(1, 0)};
  binaural_renderer_s* renderer = binaural_renderer_init(1, &config, memory.get());
};

TEST(BinauralRenderer, ARampCoversItsShareOfTheWay) {
  const render_element_s loud = element_at(kLeftSide, kPannedMode), silent = {.position = kLeftSide};
  const struct {
    int32_t offset;
    uint32_t length;
    double share;
  } cases[] = {{0, 0, 1},     {0, 896, 0.25}, {-512, 896, 0.5}, {10, 100, 0},
               {-10, 100, 1}, {-896, 896, 1}, {256, 896, 1}};
  for (const auto& [offset, length, share] : cases) {
    BinauralRig rig;
    // A first block has nothing to glide from.
    EXPECT_NEAR(rig.left_ear(loud, offset, length).real(), 1, 1e-3);
    EXPECT_NEAR(rig.left_ear(silent, offset, length).real(), 1 - share, 1e-3) << offset << ", " << length;
  }
}

TEST(BinauralRenderer, OnlyPresentFilteredElementsFollowTheHead) {
  // A 3 by 3 matrix in which 16384 stands for 1. It turns x and y round and keeps the height, so
  // left becomes right.
  const int32_t half_turn[] = {-16384, 0, 0, 0, -16384, 0, 0, 0, 16384};
  render_element_s fixed = element_at(kLeftSide);
  fixed.present = false;
  for (const render_element_s& element : {fixed, element_at(kLeftSide, kPannedMode), element_at(kLeftSide)}) {
    BinauralRig rig;
    const Phasor before = rig.left_ear(element, 0, 0), turned = rig.left_ear(element, 0, 0, half_turn);
    EXPECT_EQ(turned != before, element == element_at(kLeftSide));
    // Without a new rotation the last one stays in force, until the reset forgets it.
    EXPECT_EQ(rig.left_ear(element, 0, 0), turned);
    binaural_renderer_reset(rig.renderer);
    EXPECT_EQ(rig.left_ear(element, 0, 0), before);
  }
}

}  // namespace
