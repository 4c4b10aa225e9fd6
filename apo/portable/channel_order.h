// Windows and the engine order the surround channels of 7.1 differently. Windows orders channels by the bits
// of the format's channel mask, so 7.1 (0x63F) comes as L, R, C, LFE, back pair, side pair; the engine takes
// the side or surround pair at 4 and 5 and the back pair at 6 and 7. The records that name channels (mix
// matrices, per-channel gains, the audio-sharing block) are in the engine's order.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBackPairMask = 0x10 | 0x20;
inline constexpr uint32_t kSidePairMask = 0x200 | 0x400;
inline constexpr uint32_t kSurroundPairsChannels = 8;

// Whether a connection of `channels` with `mask` has to have its two surround pairs exchanged on the way to
// or from the engine. Every other layout reaches the engine as it comes.
constexpr bool ExchangesSurroundPairs(uint32_t channels, uint32_t mask) {
  constexpr uint32_t both = kBackPairMask | kSidePairMask;
  return channels == kSurroundPairsChannels && (mask & both) == both;
}

// Channels 4 and 5 for 6 and 7, and the other way round; the rest stay. Its own inverse.
constexpr uint32_t ExchangedSurroundChannel(uint32_t channel) {
  constexpr uint32_t first = 4, pairDistance = 2;
  return channel >= first && channel < kSurroundPairsChannels ? channel ^ pairDistance : channel;
}
