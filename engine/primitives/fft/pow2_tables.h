// The constants of the generic power-of-two kernels. One set serves every size.
#pragma once

#include <bit>

#include "engine/primitives/fft/twiddles.h"

namespace mivo::fft {

inline constexpr uint32_t kLargestSize = 4096;
inline constexpr uint32_t kMostGroups = kLargestSize / 4;

// `index` with its log2(count) bits in reverse order.
constexpr uint32_t bit_reversed(uint32_t index, uint32_t count) {
  uint32_t reversed = 0;
  for (; count > 1; count /= 2, index /= 2) reversed = 2 * reversed + index % 2;
  return reversed;
}

// The factor of one input of a radix-4 step, by group.
struct GroupFactors {
  float re[kMostGroups];
  float im[kMostGroups];
};

template <uint32_t Count>
inline constexpr auto kReorderOffsets = [] {
  std::array<uint16_t, Count> offsets{};
  for (uint32_t i = 0; i < Count; ++i) offsets[i] = static_cast<uint16_t>(2 * bit_reversed(i, Count));
  return offsets;
}();

constexpr float to_six_digits(float x) {
  return static_cast<float>(static_cast<double>(constant::nearest(x * 1e6)) / 1e6);
}

}  // namespace mivo::fft

namespace mivo {

// For inputs p = 1, 2, 3 of group g: e^(-j 2 pi p bit_reversed(g) / 4096). In this order a stage of fewer
// groups finds its own factors at the front.
alignas(16) inline constexpr auto fft_pow2_twiddles = [] {
  std::array<fft::GroupFactors, 3> factors{};
  for (uint32_t group = 0; group < fft::kMostGroups; ++group) {
    const uint32_t k = fft::bit_reversed(group, fft::kMostGroups);
    for (uint32_t p = 1; p <= 3; ++p) {
      const Complex factor = fft::unit_root(p * k, fft::kLargestSize);
      factors[p - 1].re[group] = factor.re;
      factors[p - 1].im[group] = factor.im;
    }
  }
  return factors;
}();

// By log2(N / 16): for each run of four groups in the last pass, the float at which its results start.
inline constexpr const uint16_t* fft_pow2_reorder_tables[12] = {
    fft::kReorderOffsets<1>.data(),  fft::kReorderOffsets<2>.data(),   fft::kReorderOffsets<4>.data(),
    fft::kReorderOffsets<8>.data(),  fft::kReorderOffsets<16>.data(),  fft::kReorderOffsets<32>.data(),
    fft::kReorderOffsets<64>.data(), fft::kReorderOffsets<128>.data(), fft::kReorderOffsets<256>.data()};

// Split block e - 1 holds e^(-j 2 pi e q / 16) in lane q, to six digits.
alignas(16) inline constexpr auto fft_pow2_16_twiddles = [] {
  auto table = fft::kTwiddles<4, 4, fft::kSplit>;
  for (float& value : table) value = fft::to_six_digits(value);
  return table;
}();

}  // namespace mivo
