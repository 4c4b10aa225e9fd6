// What the speaker modules share: 2x2 complex matrices over four bins at a time, and the way from bins to
// processing bands and back.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numbers>

#include "engine/core/base/band_tables.h"
#include "engine/primitives/complex.h"

namespace mivo {

// A left and a right signal, at the speakers or at the ears.
struct Pair4 {
  Complex4 left;
  Complex4 right;
};

inline Pair4 load_pair(const float* left, const float* right, uint32_t bin) {
  return {load_complex4(left, bin), load_complex4(right, bin)};
}

inline void store_pair(float* left, float* right, uint32_t bin, const Pair4& pair) {
  store_complex4(left, bin, pair.left);
  store_complex4(right, bin, pair.right);
}

inline f32x4 energy(const Pair4& pair) { return norm(pair.left) + norm(pair.right); }
inline Pair4 operator*(const Pair4& pair, f32x4 gain) { return {pair.left * gain, pair.right * gain}; }
inline Pair4 mirrored(const Pair4& pair) { return {pair.right, pair.left}; }

inline Pair4 select(i32x4 mask, const Pair4& a, const Pair4& b) {
  return {{mask ? a.left.re : b.left.re, mask ? a.left.im : b.left.im},
          {mask ? a.right.re : b.right.re, mask ? a.right.im : b.right.im}};
}

// By columns: where the left input goes, and where the right one goes.
struct PairMatrix {
  Pair4 from_left;
  Pair4 from_right;
};

inline PairMatrix identity_matrix() {
  const Pair4 straight = {{splat(1), splat(0)}, {splat(0), splat(0)}};
  return {straight, mirrored(straight)};
}

inline PairMatrix select(i32x4 mask, const PairMatrix& a, const PairMatrix& b) {
  return {select(mask, a.from_left, b.from_left), select(mask, a.from_right, b.from_right)};
}

// a x + b y, fused.
inline Complex4 weighted_sum(Complex4 a, Complex4 x, Complex4 b, Complex4 y) {
  return {fma4(a.re, x.re, fma4(-a.im, x.im, fma4(b.re, y.re, -b.im * y.im))),
          fma4(a.re, x.im, fma4(a.im, x.re, fma4(b.re, y.im, b.im * y.re)))};
}

inline Pair4 operator*(const PairMatrix& m, const Pair4& in) {
  return {weighted_sum(m.from_left.left, in.left, m.from_right.left, in.right),
          weighted_sum(m.from_left.right, in.left, m.from_right.right, in.right)};
}

inline Complex4 determinant(const PairMatrix& m) {
  return m.from_left.left * m.from_right.right - m.from_right.left * m.from_left.right;
}

// The inverse times the determinant.
inline PairMatrix adjugate(const PairMatrix& m) {
  return {{m.from_right.right, -m.from_left.right}, {-m.from_right.left, m.from_left.left}};
}

// Which of the four bins from `bin` on lie in first..end - 1.
inline i32x4 bins_within(uint32_t bin, uint32_t first, uint32_t end) {
  const i32x4 bins = i32x4{0, 1, 2, 3} + static_cast<int32_t>(bin);
  return (bins >= static_cast<int32_t>(first)) & (bins < static_cast<int32_t>(end));
}

// In cycles per sample of the base rate.
inline constexpr PerBin<float> kBinFrequencies = [] {
  PerBin<float> frequencies{};
  for (uint32_t bin = 0; bin < kBins; ++bin)
    frequencies[bin] = static_cast<float>(bin_centre_in_bands(bin) / (2 * kBaseQmfBands));
  return frequencies;
}();

// e^(-j 2 pi turns), within 3e-7: the square of half the rotation, which a short series reaches.
inline Complex4 lag_phasor(f32x4 turns) {
  const f32x4 half = (turns - floor4(turns + 0.5f)) * -std::numbers::pi_v<float>;
  const f32x4 square = half * half;
  f32x4 cosine = splat(1), sine = splat(1);
  for (const float n : {12.0f, 10.0f, 8.0f, 6.0f, 4.0f, 2.0f}) {
    cosine = fma4(cosine, square * (-1 / (n * (n - 1))), splat(1));
    sine = fma4(sine, square * (-1 / (n * (n + 1))), splat(1));
  }
  const Complex4 root = {cosine, sine * half};
  return root * root;
}

// Up to three energies per bin, side by side in one vector, so that one pass sums them all over a band.
class BinEnergies {
 public:
  void store(uint32_t bin, f32x4 first, f32x4 second, f32x4 third = splat(0)) {
    f32x4 unused = splat(0);
    transpose4(first, second, third, unused);
    bins_[bin] = first;
    bins_[bin + 1] = second;
    bins_[bin + 2] = third;
    bins_[bin + 3] = unused;
  }

  // Moves `smoothed` toward the sums over first..end - 1. An energy that has overflowed, or is no number,
  // starts again from 0, so that one bad sample does not stay for good.
  f32x4 smooth(f32x4& smoothed, uint32_t first, uint32_t end, float retention) const {
    constexpr float kOverflow = 1e30f;
    f32x4 sums = splat(0);
    for (uint32_t bin = first; bin < end; ++bin) sums += bins_[bin];
    const f32x4 next = sums * (1 - retention) + smoothed * retention;
    return smoothed = next < kOverflow ? next : splat(0);
  }

 private:
  PerBin<f32x4> bins_;
};

// One gain per bin, written band after band from the bottom up.
class BinGains {
 public:
  // May write on into the next band.
  void fill(uint32_t first, uint32_t end, float gain) {
    for (uint32_t bin = first; bin < end; bin += kLanes) store4(&gains_[bin], splat(gain));
  }

  f32x4 load(uint32_t bin) const { return load4(&gains_[bin]); }

 private:
  std::array<float, kBinStride + kLanes> gains_;
};

struct pair_scratch_s {
  BinEnergies energies;
  BinGains gains;
};

}  // namespace mivo
