// Complex arithmetic on one value or on four, without the library's care for infinities.
#pragma once

#include "engine/primitives/simd.h"

namespace mivo {

template <typename T>
struct BasicComplex {
  T re;
  T im;

  friend constexpr BasicComplex operator+(BasicComplex a, BasicComplex b) {
    return {a.re + b.re, a.im + b.im};
  }
  friend constexpr BasicComplex operator-(BasicComplex a, BasicComplex b) {
    return {a.re - b.re, a.im - b.im};
  }
  friend constexpr BasicComplex operator-(BasicComplex a) { return {-a.re, -a.im}; }
  friend constexpr BasicComplex operator*(BasicComplex a, T gain) { return {a.re * gain, a.im * gain}; }
  friend constexpr BasicComplex operator*(BasicComplex a, BasicComplex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  }
  constexpr BasicComplex& operator+=(BasicComplex other) { return *this = *this + other; }

  friend constexpr BasicComplex conj(BasicComplex a) { return {a.re, -a.im}; }
  // The squared magnitude.
  friend constexpr T norm(BasicComplex a) { return a.re * a.re + a.im * a.im; }
};

using Complex = BasicComplex<float>;
using Complex4 = BasicComplex<f32x4>;

// Interleaved data, as in a slot of a band buffer: re, im, re, im, ... `index` counts complex values.
inline Complex load_complex(const float* data, uint32_t index) {
  return {data[2 * index], data[2 * index + 1]};
}

inline void store_complex(float* data, uint32_t index, Complex value) {
  data[2 * index] = value.re;
  data[2 * index + 1] = value.im;
}

inline Complex4 load_complex4(const float* data, uint32_t index) {
  const f32x4 low = load4(data + 2 * index), high = load4(data + 2 * index + kLanes);
  return {shuffle<0, 2, 4, 6>(low, high), shuffle<1, 3, 5, 7>(low, high)};
}

inline void store_complex4(float* data, uint32_t index, Complex4 value) {
  store4(data + 2 * index, shuffle<0, 4, 1, 5>(value.re, value.im));
  store4(data + 2 * index + kLanes, shuffle<2, 6, 3, 7>(value.re, value.im));
}

// A split block: four real parts, then their four imaginary parts.
inline Complex4 load_split(const float* block) { return {load4(block), load4(block + kLanes)}; }

inline void store_split(float* block, Complex4 value) {
  store4(block, value.re);
  store4(block + kLanes, value.im);
}

}  // namespace mivo
