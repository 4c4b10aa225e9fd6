// Elementary functions in double precision for tables that the compiler computes. Not for run time.
#pragma once

#include <cstdint>
#include <numbers>

namespace mivo::constant {

inline constexpr double kPi = std::numbers::pi;

constexpr int64_t nearest(double x) { return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5); }

// sin(pi x). The argument is in half turns so that the zeros are exact.
constexpr double sin_pi(double x) {
  const int64_t half_turns = nearest(x);
  const double angle = (x - static_cast<double>(half_turns)) * kPi;
  double sum = 1;
  for (int n = 23; n > 1; n -= 2) sum = 1 - sum * angle * angle / (n * (n - 1));
  return half_turns % 2 == 0 ? angle * sum : -angle * sum;
}

constexpr double cos_pi(double x) { return sin_pi(x + 0.5); }

constexpr double exp2(double x) {
  int64_t octaves = nearest(x);
  const double rest = (x - static_cast<double>(octaves)) * std::numbers::ln2;
  double sum = 1;
  for (int n = 16; n > 0; --n) sum = 1 + sum * rest / n;
  for (; octaves > 0; --octaves) sum *= 2;
  for (; octaves < 0; ++octaves) sum /= 2;
  return sum;
}

// For x > 0, by the series of atanh((x - 1) / (x + 1)).
constexpr double log2(double x) {
  int octaves = 0;
  for (; x > std::numbers::sqrt2; ++octaves) x /= 2;
  for (; x < std::numbers::sqrt2 / 2; --octaves) x *= 2;
  const double t = (x - 1) / (x + 1);
  double sum = 0;
  for (int n = 25; n > 0; n -= 2) sum = sum * t * t + 1.0 / n;
  return octaves + 2 * t * sum * std::numbers::log2e;
}

constexpr double pow(double base, double exponent) { return base > 0 ? exp2(exponent * log2(base)) : 0; }
constexpr double sqrt(double x) { return pow(x, 0.5); }
constexpr double log10(double x) { return log2(x) / log2(10); }
constexpr double amplitude_from_db(double db) { return pow(10, db / 20); }

}  // namespace mivo::constant
