// The DFT in double precision, and how far a float result lies from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tests/support/signals.h"

namespace test {

using ComplexSignal = std::vector<std::complex<double>>;

// Of the largest magnitude in the exact result.
inline constexpr double kFftTolerance = 2e-6;

inline ComplexSignal as_complex(Samples interleaved) {
  ComplexSignal values(interleaved.size() / 2);
  for (size_t i = 0; i < values.size(); ++i) values[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
  return values;
}

// By the definition, with a sign of -1 for the forward transform. Even sizes are halved first, which keeps
// the large ones quick under emulation.
inline ComplexSignal reference_dft(const ComplexSignal& x, int sign) {
  const size_t n = x.size();
  const double step = sign * 2 * std::numbers::pi / n;
  ComplexSignal result(n);
  if (n % 2 != 0) {
    for (size_t k = 0; k < n; ++k) {
      for (size_t m = 0; m < n; ++m) result[k] += x[m] * std::polar(1.0, step * (m * k % n));
    }
    return result;
  }
  ComplexSignal halves[2];
  for (size_t m = 0; m < n; ++m) halves[m % 2].push_back(x[m]);
  const ComplexSignal even = reference_dft(halves[0], sign), odd = reference_dft(halves[1], sign);
  for (size_t k = 0; k < n; ++k) result[k] = even[k % (n / 2)] + odd[k % (n / 2)] * std::polar(1.0, step * k);
  return result;
}

// The largest distance from `exact` times `gain`, relative to the largest magnitude there.
inline double relative_error(Samples interleaved, const ComplexSignal& exact, double gain = 1) {
  if (!std::isfinite(peak(interleaved))) return INFINITY;
  const ComplexSignal actual = as_complex(interleaved);
  double error = 0, largest = 0;
  for (size_t k = 0; k < exact.size(); ++k) {
    error = std::max(error, std::norm(actual.at(k) - exact[k] * gain));
    largest = std::max(largest, std::norm(exact[k] * gain));
  }
  return std::sqrt(error / largest);
}

}  // namespace test
