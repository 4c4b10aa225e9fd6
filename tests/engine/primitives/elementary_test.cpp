// Each function against the C library's long double one, which carries at least 11 more bits, over the whole
// range in which the engine and the host call it.
#include "engine/primitives/elementary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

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

struct Worst {
  long double ulps = 0;
  long double at = 0;
};

template <typename T>
void measure(Worst& worst, T value, long double exact, long double at) {
  if (const long double error = ulps(value, exact); !(error <= worst.ulps)) worst = {error, at};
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
  const float angles = elementary::kExactAngle;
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
    for (const float x : floats_between(c.from, c.to)) measure(worst, c.function(x), c.exact(x), x);
    EXPECT_LT(worst.ulps, 1) << c.name << " at " << static_cast<float>(worst.at);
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
  EXPECT_LT(worst.ulps, 1) << "at " << static_cast<float>(worst.at);
}

struct DoubleCase {
  const char* name;
  double (*function)(double);
  long double (*exact)(long double);
  std::vector<double> arguments;
};

TEST(Elementary, DoubleFunctionsAreWithinAnUlpOverTheirRanges) {
  const DoubleCase cases[] = {
      {"sin", elementary::sin, sinl, doubles_within(elementary::kExactAngle)},
      {"cos", elementary::cos, cosl, doubles_within(elementary::kExactAngle)},
      // Up to where it overflows.
      {"exp", elementary::exp, expl, doubles_within(709.7)},
  };
  for (const DoubleCase& c : cases) {
    Worst worst;
    for (const double x : c.arguments) measure(worst, c.function(x), c.exact(x), x);
    EXPECT_LT(worst.ulps, 1) << c.name << " at " << static_cast<double>(worst.at);
  }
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

}  // namespace
}  // namespace mivo
