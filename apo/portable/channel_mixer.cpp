#include "apo/portable/channel_mixer.h"

#include <algorithm>

#include "platform/realtime.h"

namespace {

constexpr uint32_t kGainCount = 8;
constexpr uint32_t kCentre = 2, kLfe = 3, kSurroundLeft = 4, kBackLeft = 6;
constexpr float kMinus3Db = 0.707f;
constexpr float kMinus6Db = 0.5f;

// One input frame, seen through the gains.
struct Frame {
  const float* samples;
  const float* gains;

  float operator[](uint32_t channel) const {
    return gains && channel < kGainCount ? samples[channel] * gains[channel] : samples[channel];
  }
};

// `side` is 0 for the left and 1 for the right.
VELMAR_RT_CODE float Fold51(Frame x, uint32_t side) {
  return x[side] + kMinus3Db * x[kCentre] + kMinus3Db * x[kSurroundLeft + side] + kMinus6Db * x[kLfe];
}

VELMAR_RT_CODE float Fold71(Frame x, uint32_t side) {
  return x[side] + kMinus3Db * x[kCentre] + kMinus6Db * x[kSurroundLeft + side] +
         kMinus6Db * x[kBackLeft + side] + kMinus6Db * x[kLfe];
}

}  // namespace

VELMAR_RT_CODE void MixChannels(bool applyGains, uint32_t outputChannels, float* output,
                                uint32_t inputChannels, const float* input, uint32_t frames,
                                const float* gains) {
  if (inputChannels == 0) {
    std::fill_n(output, size_t{frames} * outputChannels, 0.0f);
    return;
  }
  const bool fold51 = outputChannels == 2 && inputChannels == 6;
  const bool fold71 = outputChannels == 2 && inputChannels == 8;
  Frame x{input, applyGains ? gains : nullptr};
  for (uint32_t frame = 0; frame < frames; ++frame, x.samples += inputChannels) {
    for (uint32_t channel = 0; channel < outputChannels; ++channel) {
      *output++ = fold51   ? Fold51(x, channel)
                  : fold71 ? Fold71(x, channel)
                           : x[std::min(channel, inputChannels - 1)];
    }
  }
}
