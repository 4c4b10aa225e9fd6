// Each function against the C library's long double one, which carries at least 11 more bits, over the whole
// range in which it is within an ulp; and the sines, cosines and tangents of the arguments nearest to whole
// quarter turns, where the reduction loses most, against exact values worked out apart from the code.
#include "engine/primitives/elementary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "tests/engine/primitives/quarter_turn_cases.h"

namespace mivo {
namespace {

static_assert(std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits,
              "the references need a wider type than double");

// |value - exact| in units in the last place of T at the exact value.
template <typename T>
long double ulps(T value, long double exact) {
  const int exponent = std::max(std::ilogb(exact), std::numeric_limits<T>::min_exponent - 1);
  return std::fabs(static_cast<long double>(value) - exact) /
         std::ldexp(1.0L, exponent - (std::numeric_limits<T>::digits - 1));
}

// |value - (hi + lo)| in units in the last place of T at hi + lo, in double arithmetic: value - hi is exact
// wherever the value lies within a factor of 2 of hi, and where it does not it is far more than an ulp out.
template <typename T>
double ulps(T value, quarter_turn_cases::Pair exact) {
  // hi + lo lies in the binade below hi's where hi is a power of 2 and lo takes it towards 0.
  const bool below =
      std::abs(exact.hi) == std::exp2(std::ilogb(exact.hi)) && (exact.lo < 0) != (exact.hi < 0);
  const int exponent =
      std::max(std::ilogb(exact.hi) - (below ? 1 : 0), std::numeric_limits<T>::min_exponent - 1);
  return std::abs((static_cast<double>(value) - exact.hi) - exact.lo) /
         std::ldexp(1.0, exponent - (std::numeric_limits<T>::digits - 1));
}

struct Worst {
  long double ulps = 0;
  long double at = 0;
};

template <typename T, typename Exact>
void measure(Worst& worst, T value, Exact exact, long double at) {
  if (const long double error = ulps(value, exact); !(error <= worst.ulps)) worst = {error, at};
}

// Fails at an ulp or more, and tells the worst and how many arguments were judged either way.
void expect_within_an_ulp(const char* name, const Worst& worst, size_t judged) {
  EXPECT_LT(worst.ulps, 1) << name << " at " << static_cast<double>(worst.at);
  std::printf("%s: at most %.4f ulp, at %.17g, over %zu arguments\n", name, static_cast<double>(worst.ulps),
              static_cast<double>(worst.at), judged);
}

// Every 19997th float from `from` up to `to` in order, both of them included: some 420 of each binade.
std::vector<float> floats_between(float from, float to) {
  std::vector<float> values;
  // The floats' places in order, 0 at 0.
  const auto place = [](float x) {
    return x < 0 ? -int64_t{std::bit_cast<int32_t>(-x)} : std::bit_cast<int32_t>(x);
  };
  for (int64_t bits = place(from); bits < place(to); bits += 19997) {
    values.push_back(bits < 0 ? -std::bit_cast<float>(static_cast<int32_t>(-bits))
                              : std::bit_cast<float>(static_cast<int32_t>(bits)));
  }
  values.push_back(to);
  return values;
}

// As many doubles spread evenly over the exponents up to `most` as spread evenly over the values, of both
// signs.
std::vector<double> doubles_within(double most) {
  std::mt19937_64 random(21);
  std::uniform_real_distribution<double> mantissa(1, 2), value(-most, most);
  std::uniform_int_distribution<int> exponent(-40, std::ilogb(most) - 1);
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i) {
    const double scaled = std::ldexp(mantissa(random), exponent(random));
    values.push_back(i % 2 ? -scaled : scaled);
    values.push_back(value(random));
  }
  return values;
}

struct FloatCase {
  const char* name;
  std::function<float(float)> function;
  std::function<long double(long double)> exact;
  float from, to;
};

TEST(Elementary, FloatFunctionsAreWithinAnUlpOverTheirRanges) {
  // The largest float below the largest angle.
  const float angles = std::nextafter(static_cast<float>(elementary::kLargestAngle), 0.0f);
  const FloatCase cases[] = {
      {"sin", [](float x) { return elementary::sin(x); }, [](long double x) { return sinl(x); }, -angles,
       angles},
      {"cos", [](float x) { return elementary::cos(x); }, [](long double x) { return cosl(x); }, -angles,
       angles},
      {"tan", [](float x) { return elementary::tan(x); }, [](long double x) { return tanl(x); }, -angles,
       angles},
      {"acos", [](float x) { return elementary::acos(x); }, [](long double x) { return acosl(x); }, -1, 1},
      // From the smallest result to the largest.
      {"exp2", [](float x) { return elementary::exp2(x); }, [](long double x) { return exp2l(x); }, -149,
       127.99f},
      {"pow of 10", [](float x) { return elementary::pow(10, x); }, [](long double x) { return powl(10, x); },
       -44.85f, 38.53f},
  };
  for (const FloatCase& c : cases) {
    Worst worst;
    const std::vector<float> arguments = floats_between(c.from, c.to);
    for (const float x : arguments) measure(worst, c.function(x), c.exact(x), x);
    expect_within_an_ulp(c.name, worst, arguments.size());
  }
}

TEST(Elementary, HypotIsWithinAnUlpFromTheSmallestFloatsToTheLargest) {
  std::mt19937 random(21);
  std::uniform_real_distribution<float> mantissa(1, 2);
  std::uniform_int_distribution<int> exponent(-149, 125);
  Worst worst;
  for (int i = 0; i < 200000; ++i) {
    const float x = std::ldexp(mantissa(random), exponent(random));
    // The other side near it as often as anywhere: then the rounding of the sum matters most.
    const float y = i % 2 ? x * mantissa(random) : std::ldexp(mantissa(random), exponent(random));
    measure(worst, elementary::hypot(x, -y), hypotl(x, y), x);
  }
  expect_within_an_ulp("hypot", worst, 200000);
}

TEST(Elementary, PowerIsWithinAnUlpWhereverItsResultIsAFloat) {
  std::mt19937 random(21);
  std::uniform_real_distribution<float> mantissa(1, 2);
  std::uniform_int_distribution<int> exponent(-149, 127);
  // The result's own exponent, spread evenly from the smallest float to the largest.
  std::uniform_real_distribution<double> result_exponent(-149, 128);
  Worst worst;
  size_t judged = 0;
  for (int i = 0; i < 200000; ++i) {
    const float base = std::ldexp(mantissa(random), exponent(random));
    if (base == 1) continue;
    const auto power = static_cast<float>(result_exponent(random) / std::log2(static_cast<double>(base)));
    const long double exact = powl(base, power);
    if (!(exact <= std::numeric_limits<float>::max())) continue;
    measure(worst, elementary::pow(base, power), exact, base);
    ++judged;
  }
  // The worst case is told by its base.
  expect_within_an_ulp("pow", worst, judged);
  EXPECT_GT(judged, 190000);
}

struct DoubleCase {
  const char* name;
  double (*function)(double);
  long double (*exact)(long double);
  std::vector<double> arguments;
};

TEST(Elementary, DoubleFunctionsAreWithinAnUlpOverTheirRanges) {
  const DoubleCase cases[] = {
      {"sin", elementary::sin, sinl, doubles_within(elementary::kLargestAngle)},
      {"cos", elementary::cos, cosl, doubles_within(elementary::kLargestAngle)},
      // Up to where it overflows.
      {"exp", elementary::exp, expl, doubles_within(709.7)},
  };
  for (const DoubleCase& c : cases) {
    Worst worst;
    for (const double x : c.arguments) measure(worst, c.function(x), c.exact(x), x);
    expect_within_an_ulp(c.name, worst, c.arguments.size());
  }
}

// The worst that each function does at the arguments nearest to whole quarter turns in every binade up to the
// largest angle, and at their negatives: sin and cos are odd and even, tan odd.
template <typename T, typename Case, size_t kCount, typename Function>
void judge_nearest_to_quarter_turns(const char* name, const Case (&cases)[kCount], Function function,
                                    quarter_turn_cases::Pair Case::*exact, bool odd) {
  Worst worst;
  size_t judged = 0;
  for (const Case& c : cases) {
    for (const T x : {c.x, -c.x}) {
      const quarter_turn_cases::Pair value = c.*exact;
      const bool negate = odd && x < 0;
      measure(worst, function(x),
              quarter_turn_cases::Pair{negate ? -value.hi : value.hi, negate ? -value.lo : value.lo}, x);
      ++judged;
    }
  }
  expect_within_an_ulp(name, worst, judged);
}

TEST(Elementary, SinesCosinesAndTangentsAreWithinAnUlpNearestToWholeQuarterTurns) {
  using quarter_turn_cases::DoubleCase, quarter_turn_cases::FloatCase;
  judge_nearest_to_quarter_turns<double>(
      "sin", quarter_turn_cases::kDoubles, [](double x) { return elementary::sin(x); }, &DoubleCase::sin,
      true);
  judge_nearest_to_quarter_turns<double>(
      "cos", quarter_turn_cases::kDoubles, [](double x) { return elementary::cos(x); }, &DoubleCase::cos,
      false);
  judge_nearest_to_quarter_turns<float>(
      "float sin", quarter_turn_cases::kFloats, [](float x) { return elementary::sin(x); }, &FloatCase::sin,
      true);
  judge_nearest_to_quarter_turns<float>(
      "float cos", quarter_turn_cases::kFloats, [](float x) { return elementary::cos(x); }, &FloatCase::cos,
      false);
  judge_nearest_to_quarter_turns<float>(
      "float tan", quarter_turn_cases::kFloats, [](float x) { return elementary::tan(x); }, &FloatCase::tan,
      true);
}

// What the callers build on: fades and pans that end on exactly 0 and 1, and what has no finite value.
TEST(Elementary, EndsAreExactAndTheUndefinedIsNan) {
  constexpr double kHalfPi = std::numbers::pi / 2;
  EXPECT_EQ(elementary::sin(0.0), 0);
  EXPECT_EQ(elementary::sin(kHalfPi), 1);
  EXPECT_EQ(elementary::cos(0.0f), 1);
  EXPECT_EQ(elementary::cos(std::numbers::pi_v<float>), -1);
  EXPECT_EQ(elementary::sin(std::numbers::pi_v<float> / 2), 1);
  EXPECT_EQ(elementary::acos(1.0f), 0);
  EXPECT_EQ(elementary::acos(-1.0f), std::numbers::pi_v<float>);
  EXPECT_EQ(elementary::tan(0.0f), 0);
  EXPECT_EQ(elementary::exp2(-3.0f), 0.125f);
  EXPECT_EQ(elementary::pow(10, 0.0f), 1);
  EXPECT_EQ(elementary::pow(0, 2.0f), 0);
  EXPECT_EQ(elementary::exp(0.0), 1);
  EXPECT_EQ(elementary::exp(-800.0), 0);
  EXPECT_EQ(elementary::exp(710.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(elementary::exp2(128.0f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(elementary::hypot(0.0f, -0.0f), 0);
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (const double x : {kNan, kInfinity, -kInfinity, 0x1p52}) {
    EXPECT_TRUE(std::isnan(elementary::sin(x))) << x;
    EXPECT_TRUE(std::isnan(elementary::cos(x))) << x;
    EXPECT_TRUE(std::isnan(elementary::tan(static_cast<float>(x)))) << x;
  }
  EXPECT_TRUE(std::isnan(elementary::exp(kNan)));
  EXPECT_TRUE(std::isnan(elementary::acos(1.5f)));
  EXPECT_TRUE(std::isnan(elementary::pow(-10, 0.5f)));
}

// Near 0 the sine and the tangent are their argument, as in the C library: the same value, and the sign of
// -0 too.
TEST(Elementary, SinesAndTangentsOfZeroAndTheSmallestKeepTheirSign) {
  int judged = 0;
  const auto expect_same = [&](auto got, auto expected, const char* name, double x) {
    EXPECT_EQ(got, expected) << name << "(" << x << ")";
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << name << "(" << x << ") = " << got;
    ++judged;
  };
  for (const double magnitude : {0.0, std::numeric_limits<double>::denorm_min(), 1e-300}) {
    for (const double x : {magnitude, -magnitude}) {
      expect_same(elementary::sin(x), std::sin(x), "sin", x);
      expect_same(elementary::detail::tan(x), std::tan(x), "tan", x);
    }
  }
  for (const float magnitude : {0.0f, std::numeric_limits<float>::denorm_min(), 1e-30f}) {
    for (const float x : {magnitude, -magnitude}) {
      expect_same(elementary::sin(x), std::sin(x), "float sin", x);
      expect_same(elementary::tan(x), std::tan(x), "float tan", x);
    }
  }
  std::printf("%d values judged\n", judged);
}

// Where an infinity, a NaN, 0 or 1 decides the result, the C library's value, which no rounding touches.
TEST(Elementary, PowerAndHypotenuseGiveTheCLibrarysValuesWhereTheEdgesDecide) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const auto same = [](float got, float expected) {
    return std::isnan(expected) ? std::isnan(got) : got == expected;
  };
  const auto decided = [](float value) {
    return std::isnan(value) || std::isinf(value) || value == 0 || value == 1;
  };
  int judged = 0;
  for (const float base : {0.0f, 0.5f, 1.0f, 2.0f, kInfinity, kNan}) {
    for (const float exponent : {0.0f, -0.0f, 0.5f, -1.0f, 3.0f, kInfinity, -kInfinity, kNan}) {
      const float expected = std::pow(base, exponent);
      if (!decided(expected)) continue;
      EXPECT_TRUE(same(elementary::pow(base, exponent), expected)) << base << " ^ " << exponent;
      ++judged;
    }
  }
  for (const float x : {0.0f, -1.5f, 3e38f, kInfinity, -kInfinity, kNan}) {
    for (const float y : {0.0f, -0.0f, 2.5f, -3e38f, kInfinity, -kInfinity, kNan}) {
      const float expected = std::hypot(x, y);
      if (!decided(expected)) continue;
      EXPECT_TRUE(same(elementary::hypot(x, y), expected)) << "hypot(" << x << ", " << y << ")";
      ++judged;
    }
  }
  std::printf("%d pairs judged\n", judged);
}

}  // namespace
}  // namespace mivo
