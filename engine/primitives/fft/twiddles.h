// The layouts of complex data, and twiddle factors that the compiler computes.
#pragma once

#include <array>
#include <cstdint>

#include "engine/primitives/complex.h"
#include "engine/primitives/constant_math.h"

namespace mivo::fft {

// Four consecutive values take the same 32 bytes in both layouts, so a pass may change the layout in place.
enum Layout { kInterleaved, kSplit };

// Where the real part of a value lies, and how far behind it the imaginary part, in floats.
constexpr size_t real_offset(Layout layout, size_t index) {
  return layout == kSplit ? 2 * index - index % kLanes : 2 * index;
}
constexpr size_t imaginary_distance(Layout layout) { return layout == kSplit ? kLanes : 1; }

// e^(-j 2 pi k / n), rounded to nearest. Adding to zero leaves no zero negative.
constexpr Complex unit_root(uint32_t k, uint32_t n) {
  const double half_turns = 2.0 * k / n;
  return {static_cast<float>(0.0 + constant::cos_pi(half_turns)),
          static_cast<float>(0.0 - constant::sin_pi(half_turns))};
}

// The factors of a pass: e^(-j 2 pi t k / (Radix Span)) for input t >= 1 at index (t - 1) Span + k.
template <uint32_t Radix, uint32_t Span, Layout L>
alignas(16) inline constexpr auto kTwiddles = [] {
  static_assert(L == kInterleaved || Span % kLanes == 0);
  std::array<float, 2 * (Radix - 1) * Span> table{};
  for (uint32_t index = 0; index < (Radix - 1) * Span; ++index) {
    const Complex factor = unit_root((index / Span + 1) * (index % Span), Radix * Span);
    table[real_offset(L, index)] = factor.re;
    table[real_offset(L, index) + imaginary_distance(L)] = factor.im;
  }
  return table;
}();

}  // namespace mivo::fft
