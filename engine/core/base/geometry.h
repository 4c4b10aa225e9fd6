// The shape of a block in the sub-band domain, the order of channels, and the rate families.
#pragma once

#include <array>
#include <cstdint>

namespace mivo {

inline constexpr uint32_t kBaseBlockLength = 256;  // frames of a block up to 48 kHz
inline constexpr uint32_t kMaxBlockLength = 1024;
inline constexpr uint32_t kSlots = 4;                               // time slots per block, at every rate
inline constexpr uint32_t kSlotLength = kBaseBlockLength / kSlots;  // frames, up to 48 kHz
inline constexpr uint32_t kBaseQmfBands = 64;                       // up to 48 kHz
inline constexpr uint32_t kSplitQmfBands = 3;    // the lowest bands, which the hybrid stage splits ...
inline constexpr uint32_t kSplitBins = 16;       // ... into this many bins
inline constexpr uint32_t kBins = 77;            // bins that the modules work on
inline constexpr uint32_t kBinStride = 80;       // the same, as stored
inline constexpr uint32_t kMaxBands = 20;        // processing bands; 19 at 32 kHz
inline constexpr uint32_t kMaxBedChannels = 12;  // the extended bed
inline constexpr uint32_t kMaxOutputChannels = 10;

// An eight-channel frame with its height flag set carries the height pair in place of the back pair.
enum Channel : uint32_t {
  kLeft,
  kRight,
  kCentre,
  kLfe,
  kLeftSurround,
  kRightSurround,
  kLeftBack,
  kRightBack,
  kLeftTopFront,
  kRightTopFront,
  kLeftTopBack,
  kRightTopBack,
};

constexpr uint32_t channel_bit(uint32_t channel) { return uint32_t{1} << channel; }

// Any block length other than 256 and 512 counts as 1024.
constexpr uint32_t block_qmf_bands(uint32_t block_length) {
  return (block_length == 256 || block_length == 512 ? block_length : kMaxBlockLength) / kSlots;
}
constexpr uint32_t block_hybrid_bins(uint32_t block_length) {
  return block_qmf_bands(block_length) - kSplitQmfBands + kSplitBins;
}
constexpr uint32_t block_bin_stride(uint32_t block_length) {
  return block_qmf_bands(block_length) + kSplitBins;
}

// Higher rates run as their base rate with a longer block, so a module's tables come in three versions.
inline constexpr std::array<uint32_t, 3> kBaseRates = {32000, 44100, 48000};

template <typename T>
using PerBaseRate = std::array<T, kBaseRates.size()>;

// The index into a PerBaseRate table. Any other rate counts as 48000.
constexpr uint32_t base_rate_index(uint32_t base_rate) {
  return base_rate == 32000 ? 0 : base_rate == 44100 ? 1 : 2;
}

template <typename T>
using PerBand = std::array<T, kMaxBands>;

template <typename T>
using PerBin = std::array<T, kBinStride>;

}  // namespace mivo
