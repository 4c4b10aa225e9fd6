#include "apo/portable/channel_mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ChannelMixer, FoldsDropsAndRepeatsChannels) {
  const std::vector<float> halves(8, 0.5f);
  const struct {
    std::vector<float> in, out;
    bool applyGains = false;
  } cases[] = {
      {{1, 2}, {1, 2}},
      {{3}, {3, 3}},
      {{1, 2}, {1, 2, 2, 2, 2, 2}},
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, {1, 2}},
      {{}, {0, 0}},
      {{1, 2, 1000, 10, 100, 200}, {783.7f, 855.4f}},
      {{1, 2, 1000, 10, 100, 200, 40, 80}, {783, 854}},
      {{1, 2, 1000, 10, 100, 200}, {391.85f, 427.7f}, true},
      {{2, 2, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 2, 2}, true},
  };
  for (const auto& [in, expected, applyGains] : cases) {
    SCOPED_TRACE(testing::Message() << in.size() << " to " << expected.size());
    std::vector<float> twoFrames = in;
    for (float sample : in) twoFrames.push_back(-sample);
    std::vector<float> out(2 * expected.size(), 99);
    MixChannels(applyGains, expected.size(), out.data(), in.size(), twoFrames.data(), 2, halves.data());
    for (size_t channel = 0; channel < expected.size(); ++channel) {
      EXPECT_FLOAT_EQ(out[channel], expected[channel]);
      EXPECT_FLOAT_EQ(out[expected.size() + channel], -expected[channel]);
    }
  }
}

}  // namespace
