/*
 * Turns harmonic spectra into slots of QMF bands 0 and 1, and adds these to the hybrid bins of the
 * first two channels. For each block, harmonic_bands_next_block() makes room,
 * harmonic_bands_add_grain() overlaps windowed inverse transforms into both bands, and
 * harmonic_bass_inject() splits every slot into sub-bands and sends them to their bins. All grains
 * of a block must be in before the injection. The bands carry over between blocks both the past
 * slots that the split filters need and the tails of grains that run on.
 */
#include "engine/spatial/harmonic_bass/synthesis.h"

#include <algorithm>

#include "engine/spatial/harmonic_bass/tables.h"

namespace mivo {
namespace {

// A band holds these slots first, then the current block, then the grains' tails. A grain at slot
// kSlots - 2 ends 6 slots past the block, so a band needs at least kPastSlots + kSlots + 6 values.
constexpr uint32_t kPastSlots = 6;

// A band's grain is made from this many harmonic bins. The two bands share those between their centres.
constexpr int32_t kGrainBins = kSourceBins / kSourceBinsPerHarmonicBin;
constexpr int32_t kLowerCentre = 8, kUpperCentre = 24;

constexpr float kGrainWindow[] = {0.048016f, 0.510715f, 0.866122f, 0.850693f,
                                  0.50054f,  0.118604f, -0.03346f, 0.001213f};

struct BandShape {
  int32_t first_bin;
  std::array<Complex, kGrainBins> weights;
};

// A band's share of each bin, turned to the filterbank's phase and delayed to the peak of the window.
constexpr BandShape band_shape(int32_t first_bin, const std::array<float, 16>& shared, double half_turns) {
  constexpr double kPeakSlot = 2.5;
  BandShape shape{first_bin, {}};
  for (int32_t i = 0; i < kGrainBins; ++i) {
    const int32_t bin = first_bin + i;
    // Band 0 covers bins -8 to 23 and band 1 covers 8 to 39, so the 16 weights apply to bins 8 to
    // 23.
    const float share = bin >= kLowerCentre && bin < kUpperCentre ? shared[bin - kLowerCentre] : 1;
    // A bin turns by bin / 32 of a circle per slot: for bin 8, 2.5 slots make 0.625 turns, or 1.25
    // half turns.
    shape.weights[i] = phasor_pi(half_turns - 2 * kPeakSlot * bin / kGrainBins) * share;
  }
  return shape;
}

// Band 0's 0.75 half turns give back what listen() took off before the phases were multiplied.
constexpr BandShape kBandShapes[] = {band_shape(-kNegativeHarmonicBins, kBassLowerBandWeights, 0.75),
                                     band_shape(kLowerCentre, kBassUpperBandWeights, -0.25)};

// The causal half of a symmetric prototype, the newest slot first, moved up by half a sub-band.
using SplitFilter = std::array<Complex, kPastSlots + 1>;

constexpr SplitFilter split_filter(uint32_t sub_bands, const float (&prototype)[kPastSlots + 1]) {
  SplitFilter filter{};
  for (uint32_t lag = 0; lag <= kPastSlots; ++lag)
    filter[lag] = phasor_pi(static_cast<double>(lag) / sub_bands) * prototype[lag];
  return filter;
}

constexpr uint32_t kLowerSubBands = 8, kUpperSubBands = 4;
// Tap 0 is 1 / sub_bands, and the upper filter's tap 4 is 0. After an unscaled inverse transform,
// the sub-bands of a slot therefore add up to the slot's own value.
constexpr SplitFilter kLowerSplit = split_filter(
    kLowerSubBands, {0.125f, 0.1179371f, 0.098851085f, 0.07266114f, 0.04546866f, 0.02270421f, 0.0074608293f});
constexpr SplitFilter kUpperSplit = split_filter(
    kUpperSubBands, {0.25f, 0.21227807f, 0.12542449f, 0.04318924f, 0, -0.007948623f, -0.0030515192f});

template <uint32_t SubBands>
void split_slot(float* sub_bands, const Complex* newest, const SplitFilter& filter, fft_kernel_fn inverse) {
  alignas(16) float folded[2 * SubBands] = {};
  // With four sub-bands, lags 4 to 6 fold onto 0 to 2; with eight, each lag has its own place.
  // `newest` must have kPastSlots values before it.
  for (uint32_t lag = 0; lag <= kPastSlots; ++lag)
    store_complex(folded, lag % SubBands,
                  load_complex(folded, lag % SubBands) + *(newest - lag) * filter[lag]);
  inverse(sub_bands, folded, SubBands);
}

// A bin gets its sub-band if the mix range covers all of its steps.
struct Outlet {
  uint32_t bin;
  uint32_t sub_band;  // band 0's, then band 1's
  bass_range_s steps;
  bool mirrored = false;
};

// Band 1's sub-bands start at index 8 and are two steps wide, twice as wide as band 0's.
constexpr Outlet kOutlets[] = {
    {0, 0, {0, 0}},  {1, 7, {0, 0}, true}, {2, 1, {1, 1}},   {3, 6, {1, 1}, true},
    {4, 2, {2, 2}},  {5, 9, {2, 3}},       {6, 3, {3, 3}},   {7, 4, {4, 4}},
    {8, 10, {4, 5}}, {9, 5, {5, 5}},       {10, 11, {6, 7}}, {12, 8, {8, 9}},
};

}  // namespace

harmonic_kernels_s harmonic_kernels_get() {
  return {fft_inverse_pair_get(kGrainBins)->unscaled, fft_inverse_pair_get(kLowerSubBands)->unscaled,
          fft_inverse_pair_get(kUpperSubBands)->unscaled};
}

void harmonic_bands_next_block(harmonic_bands_s& bands) {
  // Moves the last six slots of the block to the front and the tails to where the new block
  // starts. What lies behind must be zeroed, because grains are added to it.
  for (auto& band : bands)
    std::fill(std::shift_left(band.begin(), band.end(), kSlots), band.end(), Complex{});
}

void harmonic_bands_add_grain(harmonic_bands_s& bands, const harmonic_spectrum_s& harmonics, uint32_t slot,
                              const harmonic_kernels_s& kernels) {
  for (size_t band = 0; band < bands.size(); ++band) {
    const BandShape& shape = kBandShapes[band];
    alignas(16) float spectrum[2 * kGrainBins], grain[2 * kGrainBins];
    for (int32_t i = 0; i < kGrainBins; ++i) {
      const int32_t bin = shape.first_bin + i;
      // Negative bins wrap to the top: the cast makes -8 a multiple of 32 less 8, which gives 24.
      // Bins 32 to 39 of band 1 land on 0 to 7.
      store_complex(spectrum, static_cast<uint32_t>(bin) % kGrainBins, harmonics[bin] * shape.weights[i]);
    }
    kernels.grain(grain, spectrum, kGrainBins);
    for (uint32_t i = 0; i < std::size(kGrainWindow); ++i)
      bands[band][kPastSlots + slot + i] += load_complex(grain, i) * kGrainWindow[i];
  }
}

void harmonic_bass_inject(const mivo_vr_band_buffer_s& buffer, const harmonic_bands_s& bands,
                          bass_range_s mix_steps, const harmonic_kernels_s& kernels) {
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    alignas(16) float sub_bands[2 * (kLowerSubBands + kUpperSubBands)];
    // Starts at the current slot, behind the kPastSlots older ones that the filter looks back on.
    split_slot<kLowerSubBands>(sub_bands, &bands[0][kPastSlots + slot], kLowerSplit, kernels.lower_split);
    split_slot<kUpperSubBands>(sub_bands + 2 * kLowerSubBands, &bands[1][kPastSlots + slot], kUpperSplit,
                               kernels.upper_split);

    for (const Outlet& outlet : kOutlets) {
      // An outlet that is covered in part is left out. Steps 2 to 5 feed bins 4 to 9, while steps
      // 2 to 4 lose bins 8 and 9.
      if (outlet.steps.low < mix_steps.low || outlet.steps.high > mix_steps.high) continue;
      const Complex value = load_complex(sub_bands, outlet.sub_band);
      // Both channels get the same harmonics, and a mono buffer gets them once.
      for (uint32_t channel = 0; channel < std::min(buffer.channels, 2u); ++channel) {
        float* bins = buffer.data[channel][slot];
        store_complex(bins, outlet.bin,
                      load_complex(bins, outlet.bin) + (outlet.mirrored ? conj(value) : value));
      }
    }
  }
}

}  // namespace mivo
