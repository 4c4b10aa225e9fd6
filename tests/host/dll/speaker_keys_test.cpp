// The speaker virtualizers, set up through the endpoint's keys alone and heard through a measured head.
#include "tests/host/dll/dll_test.h"
#include "tests/support/measured_head.h"

namespace test {
namespace {

constexpr int32_t kAngle = 10, kAdvancedSpeakers = 15;
constexpr size_t kFrames = 16384;

class SpeakerKeys : public DllTest {
 protected:
  // With a noise in the left surround of 5.1, on a stereo endpoint.
  double SeparationDb(Stream& stream) {
    const Audio out = Play(stream, only_in(4, 6, band_noise(1000, 3000, -30, kFrames, 48000)));
    return ear_level_difference_db(settled(out[0]), settled(out[1]), kAngle);
  }
};

TEST_F(SpeakerKeys, EveryModeSetsASurroundChannelApart) {
  endpoint.Set("virtualizer-front-speaker-angle-set", kAngle);
  endpoint.Set("virtualizer-surround-speaker-angle-set", kAngle);
  endpoint.Set("virtualizer-height-speaker-angle-set", kAngle);
  Stream stream(endpoint);
  stream.Lock({.inputChannels = 6});
  const double downmixDb = SeparationDb(stream);
  for (const int32_t mode : {10, 11, 12, 13}) {
    endpoint.Set("output-mode", mode);
    EXPECT_GT(SeparationDb(stream), downmixDb + 4) << mode;
  }

  // The extended bed is read at the lock. At 80 cm, the optimisation sees 141 mm as 10 degrees to each side.
  stream.Unlock();
  endpoint.Set("extended-bed-enable", 1);
  endpoint.Set("output-mode", kAdvancedSpeakers);
  endpoint.Set("listener-z-distance", 80);
  endpoint.SetRecord("speaker-interval", {1, 141});
  stream.Lock({.inputChannels = 6});
  EXPECT_GT(SeparationDb(stream), downmixDb + 4);
}

TEST_F(SpeakerKeys, TheOptimisationStartsWithADistantListenerAndFeedsFourOutputs) {
  endpoint.Set("extended-bed-enable", 1);
  endpoint.Set("output-mode", kAdvancedSpeakers);
  Stream stream(endpoint);
  stream.Lock({.outputChannels = 4});
  const auto play = [&](int32_t amount) {
    endpoint.Set("dynamic-speaker-optimization-amount", amount);
    return Play(stream, only_in(0, 2, sine(1000, -45, kFrames, 48000)));
  };
  const Audio plain = play(0), raised = play(8);
  for (const size_t output : {0, 2}) {
    const double plainDb = tone_db(settled(plain[output]), 1000, 48000);
    EXPECT_GT(plainDb, -55) << output;
    EXPECT_NEAR(tone_db(settled(raised[output]), 1000, 48000) - plainDb, 9.75, 0.75) << output;
  }
}

}  // namespace
}  // namespace test
