/*
 * Runs MixChannels over a table of layouts. Spare inputs are dropped, the last input is repeated
 * into outputs that have none of their own, no input at all gives silence, and surround folds down
 * to stereo. Each case adds a second, negated frame, so that a wrong step from frame to frame
 * shows.
 */
#include "apo/portable/channel_mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ChannelMixer, FoldsDropsAndRepeatsChannels) {
  // There are gains for eight channels only, so a ninth and a tenth must come out unscaled.
  const std::vector<float> halves(8, 0.5f);
  // The inward exchange acts before channels are dropped, the outward one after the last is
  // repeated: 5, 6, 6, 6 becomes 6, 6, 5, 6.
  const SurroundPairExchange both = {true, true}, inward = {true, false}, outward = {false, true};
  // Six channels fold to 1 + 0.707 * 1000 + 0.5 * 10 + 0.707 * 100 = 783.7 on the left.
  const struct {
    std::vector<float> in, out;
    bool applyGains = false;
    SurroundPairExchange exchange = {};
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
      // 7.1 in Windows' order, which the mix takes in the engine's.
      {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, false, both},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 7, 8, 5, 6}, false, inward},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 7, 8}, false, inward},
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 6, 6, 5, 6}, false, outward},
      {{1, 2, 1000, 10, 100, 200, 40, 80}, {783, 854}, false, inward},
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, false, both},
  };
  for (const auto& [in, expected, applyGains, exchange] : cases) {
    SCOPED_TRACE(testing::Message() << in.size() << " to " << expected.size());
    std::vector<float> twoFrames = in;
    for (float sample : in) twoFrames.push_back(-sample);
    std::vector<float> out(2 * expected.size(), 99);
    MixChannels(applyGains, expected.size(), out.data(), in.size(), twoFrames.data(), 2, halves.data(),
                exchange);
    for (size_t channel = 0; channel < expected.size(); ++channel) {
      EXPECT_FLOAT_EQ(out[channel], expected[channel]);
      EXPECT_FLOAT_EQ(out[expected.size() + channel], -expected[channel]);
    }
  }
}

}  // namespace
