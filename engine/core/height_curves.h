// The elevation cue of the height filter: sound from above has a peak near 7 kHz and a dip near 12 kHz.
#pragma once

#include "engine/core/base/band_tables.h"
#include "engine/primitives/constant_math.h"

namespace mivo {

// The curve runs straight in dB between its points. `strength` multiplies its gains in dB.
constexpr PerBin<float> height_curve(uint32_t rate_index, double strength) {
  struct Point {
    double hz;
    double gain;
  };
  // Each rate has the peak on one of its own bins.
  constexpr PerBaseRate<Point> kPeaks = {{{6875, 1.4122}, {6718, 1.4147}, {6938, 1.4077}}};
  const Point points[] = {{0, 0.9986},     {47, 0.9986},    {141, 0.9992},      {234, 1.0001},
                          {281, 1.0005},   {1031, 1.005},   kPeaks[rate_index], {11813, 0.6244},
                          {21938, 0.9134}, {22313, 0.9214}, {22688, 0.9410},    {23063, 0.9869},
                          {23438, 1.0919}, {23813, 1.2608}};

  PerBin<float> curve{};
  const Point* below = points;
  for (uint32_t bin = 0; bin < kBins; ++bin) {
    const double hz = kBinCentres[rate_index][bin];
    while (hz > below[1].hz) ++below;
    const double share = (hz - below->hz) / (below[1].hz - below->hz);
    const double octaves = constant::log2(below->gain) * (1 - share) + constant::log2(below[1].gain) * share;
    curve[bin] = static_cast<float>(constant::exp2(octaves * strength));
  }
  return curve;
}

inline constexpr PerBaseRate<PerBin<float>> kMildHeightCurves = {height_curve(0, 1), height_curve(1, 1),
                                                                 height_curve(2, 1)};
inline constexpr PerBaseRate<PerBin<float>> kStrongHeightCurves = {height_curve(0, 2), height_curve(1, 2),
                                                                   height_curve(2, 2)};

}  // namespace mivo
