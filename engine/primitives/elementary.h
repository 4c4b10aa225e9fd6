// The elementary functions that the engine and the host compute at run time. They are made of additions,
// multiplications, divisions and square roots alone, which IEEE arithmetic rounds the same way everywhere, so
// a setting renders the same bits on every processor and under every C runtime. Each is within one unit in
// the last place of the type it returns at every argument for which it gives a number: sin, cos and tan take
// angles below kLargestAngle, pow a base of 0 or above. The float ones work in double precision and round
// once, at the end.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mivo::elementary {

// Below 2^52 radians sin, cos and tan are within an ulp of those of x itself; further out a double's ulp is a
// radian or more, no double tells the quarter turns apart, and they give NaN.
inline constexpr double kLargestAngle = 0x1p52;

namespace detail {

// 1 / n!. Up to 22! the factorial is exact in double, so its inverse is rounded once, to within half an ulp.
// Past it each factor rounds the factorial once more before the inverse is rounded: 1 / 23! to 1 / 27! are
// within an ulp (0.85 ulp at 23!, the worst, by exact arithmetic). The sine's and cosine's terms from 23 on,
// at most pi / 4 to the 23rd power over 23!, are 2^-82 of the result or less, so those errors never reach it.
inline constexpr auto kInverseFactorials = [] {
  std::array<double, 28> inverse{};
  double factorial = 1;
  for (size_t n = 0; n < inverse.size(); ++n) {
    if (n > 0) factorial *= static_cast<double>(n);
    inverse[n] = 1 / factorial;
  }
  return inverse;
}();

// The Taylor coefficients of asin x / x in powers of x^2: (2n)! / (4^n (n!)^2 (2n + 1)).
inline constexpr auto kArcsineTerms = [] {
  std::array<double, 30> terms{};
  double central = 1;
  for (size_t n = 0; n < terms.size(); ++n) {
    if (n > 0) central = central * static_cast<double>(2 * n - 1) / static_cast<double>(2 * n);
    terms[n] = central / static_cast<double>(2 * n + 1);
  }
  return terms;
}();

// pi / 2 in four parts, each the double nearest to what the ones before leave. They fall 2^-218 short of it,
// which 2^52 quarter turns make 2^-166.
inline constexpr double kHalfPi = 0x1.921fb54442d18p+0;
inline constexpr double kHalfPiTail = 0x1.1a62633145c07p-54;
inline constexpr double kHalfPiThird = -0x1.f1976b7ed8fbcp-110;
inline constexpr double kHalfPiFourth = 0x1.4cf98e804177dp-164;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
inline constexpr double kTwoOverPiTail = -0x1.6b01ec5417056p-55;
inline constexpr double kLn2 = 0x1.62e42fefa39efp-1;
inline constexpr double kLn2Tail = 0x1.abc9e3b39803fp-56;
inline constexpr double kLog2E = 0x1.71547652b82fep+0;

// A value as a rounded part and the small rest that rounding left out.
struct Split {
  double hi, lo;
};

// a b exactly, without a fused multiply-add: each factor is cut into halves of 26 bits, whose products are
// exact.
inline Split exact_product(double a, double b) {
  constexpr double kCut = 0x1p27 + 1;
  const double a_big = a * kCut, b_big = b * kCut;
  const double a_hi = a_big - (a_big - a), b_hi = b_big - (b_big - b);
  const double a_lo = a - a_hi, b_lo = b - b_hi;
  const double product = a * b;
  return {product, ((a_hi * b_hi - product) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

// a + b as its rounded sum and the rounding error, for any order of size.
inline Split exact_sum(double a, double b) {
  const double sum = a + b, b_part = sum - a;
  return {sum, (a - (sum - b_part)) + (b - b_part)};
}

inline int64_t nearest(double x) { return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5); }

// x 2^exponent for x near 1, exact unless the result leaves the normal range.
inline double scale(double x, int64_t exponent) {
  const auto power = [](int64_t e) { return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52); };
  if (exponent > 1023) return x * power(1023) * power(exponent - 1023);
  if (exponent < -1020) return x * power(exponent + 600) * power(-600);
  return x * power(exponent);
}

// sin(hi + lo) and cos(hi + lo) for |hi| up to a little over pi / 4, and |lo| within an ulp of hi.
inline double sin_near_zero(double hi, double lo) {
  const double square = hi * hi;
  double series = kInverseFactorials[25];
  for (int n = 23; n >= 3; n -= 2)
    series = (n % 4 == 3 ? -kInverseFactorials[n] : kInverseFactorials[n]) + series * square;
  return hi + (hi * square * series + lo * (1 - 0.5 * square));
}

inline double cos_near_zero(double hi, double lo) {
  // 1 - hi^2 / 2 carries all the rounding, so both of its steps keep what they round off.
  const Split square = exact_product(hi, hi);
  const double half = 0.5 * square.hi, one_less = 1 - half;
  const double rest = ((1 - one_less) - half) - 0.5 * square.lo;
  double series = -kInverseFactorials[26];
  for (int n = 24; n >= 4; n -= 2)
    series = (n % 4 == 0 ? kInverseFactorials[n] : -kInverseFactorials[n]) + series * square.hi;
  return one_less + (rest + square.hi * square.hi * series - hi * lo);
}

// x as a whole number of quarter turns and the rest, which lies within about pi / 4.
struct QuarterTurns {
  int64_t turns;
  Split rest;
};

inline QuarterTurns quarter_turns(double x) {
  // The whole number nearest to x 2 / pi, from that product to within 2^-53 of a turn: x times the rounded
  // 2 / pi alone can be 0.43 of a turn out near 2^52, which would leave the rest well past pi / 4. The
  // product's rounded part less its whole number is exact.
  const Split scaled = exact_product(x, kTwoOverPi);
  const auto whole = static_cast<double>(nearest(scaled.hi));
  const double turns =
      whole + static_cast<double>(nearest((scaled.hi - whole) + (scaled.lo + x * kTwoOverPiTail)));
  // x - turns pi / 2, with each part's product exact but the last's, whose rounding and the sum of the
  // smallest terms leave 2^-155 at most. Below 2^52 a rest that is not x itself is 2^-60.49 at the least (at
  // 45.553093477052, the nearest of those doubles to a multiple of pi / 2), so the two parts returned hold it
  // to 2^-94 of itself.
  const Split first = exact_product(turns, kHalfPi), second = exact_product(turns, kHalfPiTail);
  const Split third = exact_product(turns, kHalfPiThird);
  // x less the first product's rounded part is exact: it leaves less than 1 where x is below 1 (one turn) and
  // less than 2 elsewhere, which the ulps of both, 2^-53 and 2^-52 or more there, can hold. The differences
  // of order 1 and their errors of order 2^-53 are then each added exactly.
  const Split ones = exact_sum(x - first.hi, -first.lo);
  const Split sum = exact_sum(ones.hi, -second.hi);
  const Split errors = exact_sum(ones.lo, sum.lo);
  const Split small = exact_sum(errors.hi, -second.lo);
  const Split smaller = exact_sum(small.hi, -third.hi);
  const double smallest = ((errors.lo + small.lo) + smaller.lo) - (third.lo + turns * kHalfPiFourth);
  const Split rest = exact_sum(sum.hi, smaller.hi);
  return {static_cast<int64_t>(turns), exact_sum(rest.hi, rest.lo + smallest)};
}

// sin(turns pi / 2 + rest).
inline double sin_of_quarter_turns(int64_t turns, Split rest) {
  switch (turns & 3) {
    case 0: return sin_near_zero(rest.hi, rest.lo);
    case 1: return cos_near_zero(rest.hi, rest.lo);
    case 2: return -sin_near_zero(rest.hi, rest.lo);
    default: return -cos_near_zero(rest.hi, rest.lo);
  }
}

// e^(hi + lo) for |hi| up to ln 2 / 2 and |lo| within an ulp of hi.
inline double exp_near_zero(double hi, double lo) {
  double series = kInverseFactorials[16];
  for (int n = 15; n >= 2; --n) series = kInverseFactorials[n] + series * hi;
  const double sum = 1 + hi, sum_lo = (1 - sum) + hi;
  return sum + (sum_lo + (hi * hi * series + lo * (1 + hi)));
}

inline double exp2(double x) {
  if (!(x < 1024)) return x + std::numeric_limits<double>::infinity();  // NaN stays NaN
  if (x < -1080) return 0;
  const int64_t octaves = nearest(x);
  const double rest = x - static_cast<double>(octaves);
  const Split exponent = exact_product(rest, kLn2);
  return scale(exp_near_zero(exponent.hi, exponent.lo + rest * kLn2Tail), octaves);
}

// log2 x in double precision for x > 0; NaN below 0, -infinity at 0.
inline double log2(double x) {
  if (!(x > 0))
    return x == 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  if (x == std::numeric_limits<double>::infinity()) return x;
  int64_t octaves = 0;
  if (x < std::numeric_limits<double>::min()) {
    x *= 0x1p54;
    octaves = -54;
  }
  const auto bits = std::bit_cast<uint64_t>(x);
  octaves += static_cast<int64_t>(bits >> 52) - 1023;
  double mantissa = std::bit_cast<double>((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
  if (mantissa > 0x1.6a09e667f3bcdp+0) {
    mantissa /= 2;
    ++octaves;
  }
  // ln m = 2 atanh t, with t = (m - 1) / (m + 1) within 0.172.
  const double t = (mantissa - 1) / (mantissa + 1), square = t * t;
  double series = 1.0 / 27;
  for (int n = 25; n >= 3; n -= 2) series = 1.0 / n + series * square;
  return static_cast<double>(octaves) + 2 * (t + t * square * series) * kLog2E;
}

// asin x for |x| up to 1/2.
inline double asin_near_zero(double x) {
  const double square = x * x;
  double series = kArcsineTerms.back();
  for (size_t n = kArcsineTerms.size() - 1; n-- > 1;) series = kArcsineTerms[n] + series * square;
  return x + x * square * series;
}

inline double acos(double x) {
  if (std::abs(x) <= 0.5) return (kHalfPi - asin_near_zero(x)) + kHalfPiTail;
  // Beyond 1 the square root is of a negative number, which makes NaN.
  if (x > 0) return 2 * asin_near_zero(std::sqrt((1 - x) / 2));
  return (2 * kHalfPi - 2 * asin_near_zero(std::sqrt((1 + x) / 2))) + 2 * kHalfPiTail;
}

inline double tan(double x) {
  if (!(std::abs(x) < kLargestAngle)) return std::numeric_limits<double>::quiet_NaN();
  // The tangent of -0 is -0, as in IEEE arithmetic and the C library; the reduction's sums would make it +0.
  if (x == 0) return x;
  const QuarterTurns reduced = quarter_turns(x);
  const double sin = sin_near_zero(reduced.rest.hi, reduced.rest.lo);
  const double cos = cos_near_zero(reduced.rest.hi, reduced.rest.lo);
  return reduced.turns % 2 == 0 ? sin / cos : -cos / sin;
}

}  // namespace detail

inline double sin(double x) {
  if (!(std::abs(x) < kLargestAngle)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return x;  // -0 too, as for the tangent
  const detail::QuarterTurns reduced = detail::quarter_turns(x);
  return detail::sin_of_quarter_turns(reduced.turns, reduced.rest);
}

// cos x = sin(x + pi / 2): one quarter turn more, and the same rest.
inline double cos(double x) {
  if (!(std::abs(x) < kLargestAngle)) return std::numeric_limits<double>::quiet_NaN();
  const detail::QuarterTurns reduced = detail::quarter_turns(x);
  return detail::sin_of_quarter_turns(reduced.turns + 1, reduced.rest);
}

inline double exp(double x) {
  if (!(x < 710)) return x + std::numeric_limits<double>::infinity();  // NaN stays NaN
  if (x < -746) return 0;
  // ln 2 in two parts; the first has 29 bits, so that its products with the octaves are exact.
  constexpr double kLn2Part1 = 0x1.62e42ffp-1, kLn2Part2 = -0x1.718432a1b0e26p-35;
  const int64_t octaves = detail::nearest(x * detail::kLog2E);
  const double k = static_cast<double>(octaves);
  const detail::Split rest = detail::exact_sum(x - k * kLn2Part1, -(k * kLn2Part2));
  return detail::scale(detail::exp_near_zero(rest.hi, rest.lo), octaves);
}

inline float sin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
inline float cos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
inline float tan(float x) { return static_cast<float>(detail::tan(x)); }
inline float acos(float x) { return static_cast<float>(detail::acos(x)); }
inline float exp2(float x) { return static_cast<float>(detail::exp2(x)); }

// The products of floats are exact in double, and neither can overflow there. An infinite side gives infinity
// even beside a NaN, as in the C library: the hypotenuse is infinite whatever the other side is.
inline float hypot(float x, float y) {
  const double wide_x = x, wide_y = y;
  if (std::abs(wide_x) == std::numeric_limits<double>::infinity() ||
      std::abs(wide_y) == std::numeric_limits<double>::infinity())
    return std::numeric_limits<float>::infinity();
  return static_cast<float>(std::sqrt(wide_x * wide_x + wide_y * wide_y));
}

// base^exponent for a base of 0 or above (-0 counts as +0); NaN for a negative one. As in the C library, a 0
// exponent or a base of 1 gives 1 even where the other is infinite or NaN.
inline float pow(float base, float exponent) {
  if (exponent == 0 || base == 1) return 1;
  return static_cast<float>(detail::exp2(exponent * detail::log2(base)));
}

}  // namespace mivo::elementary
