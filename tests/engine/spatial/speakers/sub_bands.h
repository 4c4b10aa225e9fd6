// Sub-band blocks and matrices, as the tests of the speaker modules look at them.
#pragma once

#include <complex>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/speakers/pair_math.h"
#include "tests/support/dirty_block.h"

namespace test {

using Phasor = std::complex<double>;

inline const uint32_t* const kBandEnds48k = mivo::kBandEnds[2].data();

// A block whose channels each hold one value in every bin, and NaN in the spare ones.
class SteadyBlock {
 public:
  explicit SteadyBlock(std::initializer_list<float> values)
      : memory_(mivo::channel_buffers_size(static_cast<uint32_t>(values.size()), mivo::kSlots, mivo::kBins)) {
    mivo::Carver carver(memory_.get());
    buffer = band_buffer_carve(carver, static_cast<uint32_t>(values.size()), mivo::kSlots, mivo::kBins);
    for (uint32_t channel = 0; channel < buffer.channels; ++channel) {
      for (uint32_t slot = 0; slot < buffer.slots; ++slot) {
        for (uint32_t bin = 0; bin < buffer.bins; ++bin)
          mivo::store_complex(buffer.data[channel][slot], bin, {values.begin()[channel], 0});
      }
    }
  }

  // In the last slot.
  Phasor at(uint32_t channel, uint32_t bin) const {
    const mivo::Complex value = mivo::load_complex(buffer.data[channel][mivo::kSlots - 1], bin);
    return {value.re, value.im};
  }

  // The bins from `first` to `end` - 1 are all that no longer hold `value`.
  std::pair<uint32_t, uint32_t> changed_bins(uint32_t channel, double value) const {
    uint32_t first = 0, end = mivo::kBins;
    while (end > 0 && at(channel, end - 1) == value) --end;
    while (first < end && at(channel, first) == value) ++first;
    return {first, end};
  }

  bool operator==(const SteadyBlock& other) const {
    for (uint32_t bin = 0; bin < mivo::kBins; ++bin) {
      if (at(0, bin) != other.at(0, bin) || at(1, bin) != other.at(1, bin)) return false;
    }
    return true;
  }

  mivo::mivo_vr_band_buffer_s buffer;

 private:
  DirtyBlock memory_;
};

// One bin of a table of matrices.
inline Phasor entry(const mivo::PairMatrix* matrices, uint32_t bin, uint32_t row, uint32_t column) {
  const mivo::PairMatrix& matrix = matrices[bin / mivo::kLanes];
  const mivo::Pair4& pair = column == 0 ? matrix.from_left : matrix.from_right;
  const mivo::Complex4& value = row == 0 ? pair.left : pair.right;
  return {value.re[bin % mivo::kLanes], value.im[bin % mivo::kLanes]};
}

}  // namespace test
