/*
 * Converts interleaved float frames between channel counts without keeping state. Input is read
 * through a view that applies gains and the surround exchange, so stereo folds and plain copies
 * share one channel order.
 */
#include "apo/portable/channel_mixer.h"

#include <algorithm>

#include "apo/portable/channel_order.h"
#include "platform/realtime.h"

namespace {

constexpr uint32_t kGainCount = 8;
constexpr uint32_t kCentre = 2, kLfe = 3, kSurroundLeft = 4, kBackLeft = 6;
constexpr float kMinus3Db = 0.707f;
constexpr float kMinus6Db = 0.5f;

// One input frame, seen through the gains and in the engine's order.
struct Frame {
  const float* samples;
  const float* gains;
  bool exchanged;

  float operator[](uint32_t channel) const {
    // Exchanged before both lookups, so a gain belongs to the channel's position in the input
    // buffer; channels from 8 up pass unscaled.
    if (exchanged) channel = ExchangedSurroundChannel(channel);
    return gains && channel < kGainCount ? samples[channel] * gains[channel] : samples[channel];
  }
};

// `side` is 0 for the left and 1 for the right.
VELMAR_RT_CODE float Fold51(Frame x, uint32_t side) {
  // The sum is neither normalised nor clamped: six channels at 1.0 give 1 + 0.707 + 0.707 + 0.5 =
  // 2.914.
  return x[side] + kMinus3Db * x[kCentre] + kMinus3Db * x[kSurroundLeft + side] + kMinus6Db * x[kLfe];
}

VELMAR_RT_CODE float Fold71(Frame x, uint32_t side) {
  return x[side] + kMinus3Db * x[kCentre] + kMinus6Db * x[kSurroundLeft + side] +
         kMinus6Db * x[kBackLeft + side] + kMinus6Db * x[kLfe];
}

}  // namespace

VELMAR_RT_CODE void MixChannels(bool applyGains, uint32_t outputChannels, float* output,
                                uint32_t inputChannels, const float* input, uint32_t frames,
                                const float* gains, SurroundPairExchange exchange) {
  // Without this return, inputChannels - 1 below would wrap round to UINT32_MAX.
  if (inputChannels == 0) {
    std::fill_n(output, size_t{frames} * outputChannels, 0.0f);
    return;
  }
  const bool fold51 = outputChannels == 2 && inputChannels == 6;
  const bool fold71 = outputChannels == 2 && inputChannels == 8;
  const bool exchangeOutput = exchange.output && outputChannels == kSurroundPairsChannels;
  Frame x{input, applyGains ? gains : nullptr, exchange.input && inputChannels == kSurroundPairsChannels};
  for (uint32_t frame = 0; frame < frames; ++frame, x.samples += inputChannels) {
    for (uint32_t channel = 0; channel < outputChannels; ++channel) {
      // Outside the folds, outputs beyond the input repeat its last channel, so mono reaches both
      // stereo sides, while surplus inputs are dropped.
      const uint32_t engineChannel = exchangeOutput ? ExchangedSurroundChannel(channel) : channel;
      *output++ = fold51   ? Fold51(x, engineChannel)
                  : fold71 ? Fold71(x, engineChannel)
                           : x[std::min(engineChannel, inputChannels - 1)];
    }
  }
}
