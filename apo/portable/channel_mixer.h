// Carries audio from the input's layout to the output's wherever the engine does not.
#pragma once

#include <cstdint>

// Which of the two buffers holds 7.1 in Windows' order (see channel_order.h). The mix itself is laid down in
// the engine's order, so that it treats the surround pairs as the engine does.
struct SurroundPairExchange {
  bool input = false;
  bool output = false;
};

// Both buffers are interleaved and do not overlap. 5.1 and 7.1 are folded into stereo; otherwise surplus
// input channels are dropped, and surplus outputs repeat the last input.
// `gains` is null or holds eight linear factors, for input channels 0 to 7; they count if `applyGains`.
void MixChannels(bool applyGains, uint32_t outputChannels, float* output, uint32_t inputChannels,
                 const float* input, uint32_t frames, const float* gains, SurroundPairExchange exchange = {});
