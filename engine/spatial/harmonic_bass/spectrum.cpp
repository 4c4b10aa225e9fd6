/*
 * Builds the harmonic spectrum from the source spectrum, one order at a time. For each bin of the
 * coarser harmonic grid, add_harmonic() asks transposed() for the source at that frequency divided
 * by the order, with its phase multiplied, and adds it with the bin's gain. Orders overlap on the
 * grid, so they accumulate in a spectrum that is cleared first.
 */
#include "engine/spatial/harmonic_bass/spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/base/level_math.h"

namespace mivo {
namespace {

// One side of the source spectrum, counted from 0 Hz outward.
struct Side {
  const float* spectrum;
  bool negative;

  Complex operator[](uint32_t bin) const {
    // Bin 3 of the negative side is entry 253; the modulo brings its bin 0 back to entry 0.
    return load_complex(spectrum, (negative ? kSourceBins - bin : bin) % kSourceBins);
  }
};

Complex with_phase_times(Complex value, uint32_t order) {
  constexpr float kNoPhase = std::numeric_limits<float>::epsilon();
  if (std::abs(value.re) <= kNoPhase && std::abs(value.im) <= kNoPhase) return {};
  const Complex phase = value * (1 / std::sqrt(norm(value)));
  // `phase` has length 1, so the level stays: at order 4, an angle of 30 degrees becomes 120.
  for (uint32_t i = 1; i < order; ++i) value = value * phase;
  return value;
}

// Three times the phase of the point a third of the way between two bins, at their weighted geometric mean.
Complex third_harmonic_between(Complex nearer, Complex farther) {
  constexpr float kLeastPower = std::numeric_limits<float>::min();
  constexpr float kLeastOctaves = -126;
  if (norm(nearer) < kLeastPower || norm(farther) < kLeastPower) return {};
  // This is twice the log of |nearer|^2 |farther|, so the factor below leaves the cube root of
  // that product. Magnitudes 8 and 1 give 12 octaves, a factor of 1/16 and 64 / 16 = 4.
  const float octaves = 2 * log2_cubic(norm(nearer)) + log2_cubic(norm(farther));
  return octaves < kLeastOctaves ? Complex{} : nearer * exp2_approx(-octaves / 3) * nearer * farther;
}

Complex transposed(Side source, uint32_t order, uint32_t harmonic_bin) {
  const uint32_t below = harmonic_bin * kSourceBinsPerHarmonicBin / order;
  // Orders 2 and 4 divide the 8 source bins evenly, so the other cases are order 3's. Harmonic bin
  // 2 lies at 16/3, nearer to 5 than to 6; bin 4 lies at 32/3, nearer to 11 than to 10.
  switch (harmonic_bin * kSourceBinsPerHarmonicBin % order) {
    case 0: return with_phase_times(source[below], order);
    case 1: return third_harmonic_between(source[below], source[below + 1]);
    default: return third_harmonic_between(source[below + 1], source[below]);
  }
}

template <uint32_t Order>
void add_harmonic(harmonic_spectrum_s& harmonics, const float* source, const harmonic_bass_params_s& params) {
  // 45 degrees for each order above the first, so that a source bin at -45 degrees has its
  // harmonics at -45 degrees too.
  constexpr Complex kTurn = phasor_pi((Order - 1) / 4.0);
  // Source bins 11 to 54 give harmonic bins 2 to 13 at order 2, and 5 to 27 at order 4.
  const uint32_t first = Order * params.source_bins.low / kSourceBinsPerHarmonicBin;
  const uint32_t last =
      std::min(Order * params.source_bins.high / kSourceBinsPerHarmonicBin, kHarmonicBins - 1);
  for (uint32_t bin = first; bin <= last; ++bin) {
    const Complex gain = kTurn * params.bin_gains[Order - kLowestHarmonic][bin];
    const auto index = static_cast<int32_t>(bin);
    harmonics[index] += transposed({source, false}, Order, bin) * gain;
    // Bin 0 belongs to both sides and must not be added twice.
    if (index > 0 && index <= kNegativeHarmonicBins)
      harmonics[-index] += transposed({source, true}, Order, bin) * gain;
  }
}

}  // namespace

void harmonic_bass_spectrum(harmonic_spectrum_s& harmonics, const float* source,
                            const harmonic_bass_params_s& params) {
  harmonics = {};
  if (params.mode.active >= 1) add_harmonic<2>(harmonics, source, params);
  if (params.mode.active >= 2) add_harmonic<3>(harmonics, source, params);
  if (params.mode.active >= 3) add_harmonic<4>(harmonics, source, params);
}

}  // namespace mivo
