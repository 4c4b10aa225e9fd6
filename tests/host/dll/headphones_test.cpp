// Virtual surround on a headphone endpoint, with the tuning that the DLL carries.
#include "tests/host/dll/dll_test.h"
#include "tests/support/measured_head.h"

namespace test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr double kImpulseDb = -20;
// 7.1 as Windows orders it (mask 0x63F), which the stand-in gives eight channels by default.
enum Channel : uint32_t {
  kLeft,
  kRight,
  kCentre,
  kLfe,
  kLeftBack,
  kRightBack,
  kLeftSide,
  kRightSide,
  kChannels
};

class HeadphoneEndpoint : public DllTest {
 protected:
  HeadphoneEndpoint() {
    headphones.Set("output-mode", 8);
    headphones.Set("surround-decoder-enable", 0);
  }

  Audio DirectSound(uint32_t channel) {
    Stream stream(headphones);
    stream.Lock({kRate, kChannels});
    const Signal click = impulse(static_cast<float>(amplitude_from_db(kImpulseDb)), kRate / 25);
    return direct_sound(Play(stream, only_in(channel, kChannels, click)), stream.LatencyFrames(), kRate);
  }

  EarCues Cues(uint32_t channel) {
    return ear_cues(DirectSound(channel), kRate, -kImpulseDb - kHeadphoneEarDb);
  }

  Endpoint headphones{host, Headphones};
};

TEST_F(HeadphoneEndpoint, EachChannelOf71ComesFromItsOwnDirection) {
  const std::pair<Channel, int> azimuths[] = {{kCentre, 0},      {kLeft, 45},       {kRight, -45},
                                              {kLeftSide, 90},   {kRightSide, -90}, {kLeftBack, 135},
                                              {kRightBack, -135}};
  for (const auto& [channel, azimuth] : azimuths) {
    const EarCues heard = Cues(channel), measured = ear_cues(head_response(azimuth), kRate);
    EXPECT_LT(largest_cue_error_db(heard, measured), 3) << azimuth;
    EXPECT_NEAR(heard.right_lag_us, measured.right_lag_us, 100) << azimuth;
  }
  // The two are equally far to the side, so only their tone tells them apart.
  EXPECT_GT(largest_cue_error_db(Cues(kLeft), Cues(kLeftBack)), 5);
  // The head puts 708 µs between the ears at 90° and 396 µs at 135°: the pairs must not be exchanged.
  EXPECT_GE(Cues(kLeftSide).right_lag_us, 600);
  EXPECT_LE(Cues(kLeftBack).right_lag_us, 500);
}

TEST_F(HeadphoneEndpoint, MirroredChannelsMirrorAndTheMiddleOnesAreTheSameInBothEars) {
  const std::pair<Channel, Channel> mirrors[] = {
      {kLeft, kRight}, {kLeftSide, kRightSide}, {kLeftBack, kRightBack}, {kCentre, kCentre}, {kLfe, kLfe}};
  for (const auto& [channel, mirrored] : mirrors) {
    const Audio sound = DirectSound(channel), image = DirectSound(mirrored);
    for (const size_t ear : {0, 1}) {
      const Match same = match(image[1 - ear], sound[ear], 0);
      EXPECT_NEAR(same.gain, 1, 0.001) << channel;
      // The first reflection, which differs between the ears, rings a little ahead of its time.
      EXPECT_LT(same.error_db, -35) << channel;
    }
  }
}

}  // namespace
}  // namespace test
