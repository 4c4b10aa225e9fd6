// Transposes a spectrum: multiplying a bin's phase by n, and moving it to n times its frequency, gives the
// n-th harmonic at the level of the note and without the other products of a nonlinear curve.
#pragma once

#include <array>
#include <cstdint>

#include "engine/primitives/complex.h"
#include "engine/primitives/constant_math.h"
#include "engine/spatial/harmonic_bass/params.h"

namespace mivo {

// e^(j pi x).
constexpr Complex phasor_pi(double x) {
  return {static_cast<float>(constant::cos_pi(x)), static_cast<float>(constant::sin_pi(x))};
}

// QMF band 0 reaches below 0 Hz, where it holds a weaker mirror image of each note.
inline constexpr int32_t kNegativeHarmonicBins = 8;

struct harmonic_spectrum_s {
  std::array<Complex, kNegativeHarmonicBins + kHarmonicBins> bins;

  Complex& operator[](int32_t bin) { return bins[bin + kNegativeHarmonicBins]; }
  Complex operator[](int32_t bin) const { return bins[bin + kNegativeHarmonicBins]; }
};

// `source` holds kSourceBins interleaved complex values.
void harmonic_bass_spectrum(harmonic_spectrum_s& harmonics, const float* source,
                            const harmonic_bass_params_s& params);

}  // namespace mivo
