// The level and gain records of one block, for driving a dynamics module without the filterbank.
#pragma once

#include <array>
#include <cstdint>

#include "engine/dynamics/band_row.h"

namespace test {

// Owns the rows that its public records point to. Rows past the given count get null pointers, and
// gains start at zero. There may be no more than kMaxChannelGroups rows and kMaxBands bands.
class BandBlock {
 public:
  // `level_db(row, band)` gives each level.
  template <typename LevelDb>
  BandBlock(uint32_t rows, uint32_t bands, LevelDb level_db) {
    for (uint32_t row = 0; row < mivo::kMaxChannelGroups; ++row) {
      for (uint32_t band = 0; row < rows && band < bands; ++band)
        level_rows_[row][band] = mivo::level_from_db(level_db(row, band));
      level_pointers_[row] = row < rows ? level_rows_[row].data() : nullptr;
      gain_pointers_[row] = row < rows ? gain_rows_[row].data() : nullptr;
    }
    levels = {rows, bands, level_pointers_.data(), rows, mivo::kMaxBands};
    gains = {rows, bands, gain_pointers_.data(), rows, mivo::kMaxBands};
  }
  // A copy's records would still point into the rows of the original.
  BandBlock(const BandBlock&) = delete;

  // One unit in a gain row is 130 dB, so -0.1 reads as -13 dB.
  double gain_db(uint32_t row, uint32_t band) const { return 130.0 * gain_rows_[row][band]; }

  mivo::mivo_vr_band_levels_s levels;
  mivo::mivo_vr_band_gains_s gains;
  mivo::PerBand<int32_t> display{};

 private:
  std::array<mivo::BandRow, mivo::kMaxChannelGroups> level_rows_{}, gain_rows_{};
  std::array<float*, mivo::kMaxChannelGroups> level_pointers_, gain_pointers_;
};

}  // namespace test
