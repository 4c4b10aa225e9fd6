// What the source renderer needs to know about the sample rate of its tuning.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/geometry.h"

namespace mivo {

// One row per supported rate. The curve has one weight per split bin, which add_lfe reads four at
// a time.
struct SourceRate {
  uint32_t hz;
  std::array<float, kSplitBins> lfe_curve;  // a low-pass, as weights of the lowest bins
};

// These rows last as long as the program, so a renderer can hold a pointer to one without owning
// it.
inline constexpr SourceRate kSourceRates[] = {
    {32000,
     {2.048861f, 2.489012f, 1.897489f, -0.208753f, 0.3104498f, 0.05850942f, 0.007835375f, 0.02683081f,
      0.003620669f, 0.0007340598f, 0.0008155301f, -0.0006575948f, 0.001491931f, 4.468473e-05f, 0.0001100411f,
      -3.808097e-05f}},
    {44100,
     {2.518788f, 1.89785f, 0.9576645f, -0.04735159f, -0.1294101f, -0.09976168f, 0.1012309f, -0.00227254f,
      0.004069764f, -0.005105234f, -0.000770808f, 0.001948735f, -0.0002849828f, 4.661585e-05f, 4.689291e-05f,
      -1.130665e-06f}},
    {46034,
     {2.568167f, 1.842379f, 0.8042578f, -0.03446272f, -0.1210242f, -0.08601679f, 0.08916766f, -0.006288566f,
      0.00382673f, -0.01079763f, -0.0007660115f, 0.001970371f, -0.0003925732f, 4.159398e-05f, 3.875867e-05f,
      5.212418e-07f}},
    {46080,
     {2.569158f, 1.841315f, 0.8007356f, -0.03423071f, -0.1207328f, -0.08565792f, 0.08885174f, -0.006370421f,
      0.00381982f, -0.01092614f, -0.0007654077f, 0.00196952f, -0.0003941646f, 4.143045e-05f, 3.857983e-05f,
      5.404061e-07f}},
    {48000,
     {2.6029f, 1.807418f, 0.6593424f, -0.02758559f, -0.1058033f, -0.06995092f, 0.07490564f, -0.009198099f,
      0.003490146f, -0.01586008f, -0.000723022f, 0.001881896f, -0.0004217354f, 3.292528e-05f, 3.17398e-05f,
      5.80377e-07f}},
    {51200,
     {2.627288f, 1.793933f, 0.4496943f, -0.02873373f, -0.0736825f, -0.04308041f, 0.0503712f, -0.01151313f,
      0.002804563f, -0.02175925f, -0.0005956825f, 0.001548413f, -0.0003198316f, 1.29213e-05f, 2.296566e-05f,
      -2.051305e-06f}},
};

// Null for a rate without tables.
constexpr const SourceRate* source_rate_find(uint32_t hz) {
  // Rates must match exactly, with no search for the nearest. The renderer falls back on
  // kDefaultSourceRate when this gives null.
  for (const SourceRate& rate : kSourceRates)
    if (rate.hz == hz) return &rate;
  return nullptr;
}

// Found at compile time. The row for 48000 has to stay in the table, since the renderer reads this
// pointer without a check.
inline constexpr const SourceRate* kDefaultSourceRate = source_rate_find(48000);

// A bin's centre in cycles per sample.
constexpr float bin_cycles(uint32_t bin) {
  // In units of 1/1024 cycle per sample. The split bins are unevenly spaced and some share a
  // centre. At 48000 Hz the first lies at about 47 Hz.
  constexpr std::array<uint32_t, kSplitBins> kSplitCentres = {1,  1,  3,  3,  5,  6,  7,  9,
                                                              10, 11, 14, 14, 18, 18, 22, 26};
  // Above the split bins each bin is one whole band, 8 units wide with its centre 4 units in. At
  // 48000 Hz neighbours are 375 Hz apart.
  const uint32_t centre = bin < kSplitBins ? kSplitCentres[bin] : 8 * (bin - kSplitBins + kSplitQmfBands) + 4;
  return static_cast<float>(centre) / 1024;
}

}  // namespace mivo
