// Where the bins and the processing bands lie at each base rate.
#pragma once

#include "engine/core/base/geometry.h"

namespace mivo {

inline constexpr PerBaseRate<uint32_t> kBandCounts = {19, 20, 20};

// In Hz.
inline constexpr PerBaseRate<PerBand<uint32_t>> kBandCentres = {{
    {31,   94,   188,  313,  438,  625,  875,  1125,  1375,  1750,
     2250, 2875, 3625, 4500, 5750, 7250, 9000, 11125, 14125, 0},
    {43,   129,  215,  301,  431,  603,  775,  947,   1206,  1550,
     2067, 2756, 3618, 4651, 5685, 7063, 8958, 11025, 13781, 18777},
    {47,   141,  234,  328,  469,  656,  844,  1031,  1313,  1688,
     2250, 3000, 3750, 4688, 5813, 7125, 9000, 11250, 13875, 19688},
}};

// A band runs from the end of the band before it up to, and not including, its own end bin.
inline constexpr PerBaseRate<PerBand<uint32_t>> kBandEnds = {{
    {2, 4, 7, 10, 12, 15, 17, 18, 19, 21, 23, 26, 29, 33, 39, 45, 53, 62, 77, 77},
    {2, 4, 5, 7, 10, 12, 14, 15, 17, 18, 20, 22, 25, 28, 31, 36, 42, 48, 58, 77},
    {2, 4, 5, 7, 10, 12, 14, 15, 17, 18, 20, 22, 24, 27, 30, 34, 40, 46, 54, 77},
}};

// The centre of a bin in QMF band widths.
constexpr double bin_centre_in_bands(uint32_t bin) {
  constexpr double kSplitCentres[kSplitBins] = {0.125, 0.125, 0.375, 0.375, 0.625, 0.75, 0.875, 1.125,
                                                1.25,  1.375, 1.75,  1.75,  2.25,  2.25, 2.75,  3.25};
  return bin < kSplitBins ? kSplitCentres[bin] : bin - kSplitBins + kSplitQmfBands + 0.5;
}

// In Hz; the three spare bins hold 0.
inline constexpr PerBaseRate<PerBin<uint32_t>> kBinCentres = [] {
  PerBaseRate<PerBin<uint32_t>> centres{};
  for (size_t rate = 0; rate < kBaseRates.size(); ++rate) {
    const double band_width = kBaseRates[rate] / (2.0 * kBaseQmfBands);
    for (uint32_t bin = 0; bin < kBins; ++bin) {
      const auto half_hertz = static_cast<uint32_t>(2 * bin_centre_in_bands(bin) * band_width);
      centres[rate][bin] = (half_hertz + 1) / 2;
    }
  }
  return centres;
}();

}  // namespace mivo
