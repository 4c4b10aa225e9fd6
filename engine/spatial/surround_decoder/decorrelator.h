// Makes three signals that are unlike a pair's ambience and unlike each other: each is the sum of the two
// sides, delayed by different numbers of slots. The delays shrink with frequency.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/core/base/memory.h"
#include "engine/spatial/surround_decoder/steering.h"

namespace mivo {
namespace decorrelation {

inline constexpr uint32_t kMaxBins = block_hybrid_bins(kMaxBlockLength);
inline constexpr uint32_t kLinesPerBin = 4;  // left and right, real and imaginary

using Delays = std::array<uint8_t, 3>;  // slots

constexpr Delays delays_of(uint32_t bin) {
  constexpr Delays kLowest[] = {{23, 29, 31}, {23, 29, 31}, {31, 23, 29}, {31, 23, 29}, {29, 31, 23},
                                {23, 29, 31}, {23, 29, 31}, {31, 23, 29}, {31, 23, 29}, {31, 23, 29},
                                {13, 17, 19}, {13, 17, 19}, {19, 13, 17}, {19, 13, 17}, {17, 19, 13},
                                {13, 17, 19}, {19, 13, 17}, {17, 19, 13}, {17, 19, 13}};
  if (bin < std::size(kLowest)) return kLowest[bin];
  return bin < 31 ? Delays{5, 11, 7} : bin < 41 ? Delays{1, 7, 5} : Delays{1, 2, 3};
}

// A bin's delay lines lie one after the other, each with its oldest slot first and the current block last.
struct BinLines {
  uint16_t current;  // where the first line's current block starts
  uint8_t length;
  Delays delays;
};

inline constexpr auto kLines = [] {
  std::array<BinLines, kMaxBins> lines{};
  uint32_t start = 0;
  for (uint32_t bin = 0; bin < kMaxBins; ++bin) {
    const Delays delays = delays_of(bin);
    const uint32_t history = round_up<uint32_t>(std::ranges::max(delays), kSlots);
    lines[bin] = {static_cast<uint16_t>(start + history), static_cast<uint8_t>(history + kSlots), delays};
    start += kLinesPerBin * lines[bin].length;
  }
  return lines;
}();

inline constexpr uint32_t kLength =
    kLines.back().current + (kLinesPerBin - 1) * kLines.back().length + kSlots;

}  // namespace decorrelation

// All lines advance at once, by sliding along the storage; they are moved back when they reach its end.
class Decorrelator {
 public:
  void write(uint32_t bin, const pair_bin_s& ambience) {
    const decorrelation::BinLines& lines = decorrelation::kLines[bin];
    float* line = &storage_[start_ + lines.current];
    store4(line, ambience.left.re);
    store4(line + lines.length, ambience.left.im);
    store4(line + 2 * lines.length, ambience.right.re);
    store4(line + 3 * lines.length, ambience.right.im);
  }

  // Signal 0, 1 or 2 of the block that was written last.
  Complex4 read(uint32_t bin, uint32_t signal) const {
    constexpr uint32_t kLeftDelay[] = {0, 2, 1}, kRightDelay[] = {1, 0, 2};
    const decorrelation::BinLines& lines = decorrelation::kLines[bin];
    const float* current = &storage_[start_ + lines.current];
    const float* left = current - lines.delays[kLeftDelay[signal]];
    const float* right = current + 2 * lines.length - lines.delays[kRightDelay[signal]];
    return {load4(left) + load4(right), load4(left + lines.length) + load4(right + lines.length)};
  }

  void next_block() {
    start_ += kSlots;
    if (start_ < kTravel) return;
    std::copy(storage_.begin() + kTravel, storage_.end(), storage_.begin());
    start_ = 0;
  }

  void clear() {
    storage_.fill(0);
    start_ = 0;
  }

 private:
  static constexpr uint32_t kTravel = 64 * kSlots;

  alignas(f32x4) std::array<float, decorrelation::kLength + kTravel> storage_;
  uint32_t start_;
};

}  // namespace mivo
