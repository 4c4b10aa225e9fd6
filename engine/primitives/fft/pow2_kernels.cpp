// The generic power-of-two kernels. Up to 16 points they only read their input.
#include "engine/primitives/fft/kernels.h"
#include "engine/primitives/fft/pow2_stages.h"

namespace mivo::fft {
namespace {

// The smallest group whose quarters are whole split blocks.
constexpr int kSmallestGroup = 4 * kLanes;

template <Direction D, Scaling S>
MIVO_FFT_INLINE void sixteen_points(float* out, const float* in) {
  // Lane c takes the column of values c, c + 4, c + 8 and c + 12. The transpose swaps lanes with
  // outputs, so the second butterfly works across vectors again and its bins come out in order,
  // four to a store.
  auto u = butterfly<D>(load_inputs<4, Complex4, kInterleaved, S>(in, kLanes, 1.0f / 16));
  transpose(u[0], u[1], u[2], u[3]);
  const auto z =
      twiddled_butterfly<D>(u, load_inputs<3, Complex4, kSplit>(fft_pow2_16_twiddles.data(), kLanes));
  MIVO_FFT_UNROLL
  for (uint32_t s = 0; s < 4; ++s) store<kInterleaved>(out, s * kLanes, z[s]);
}

template <Direction D>
[[gnu::noinline]] void later_stages(float* out, float* buf, int n, int largest_group) {
  // Sizes shrink by four and must arrive at 4, the size the last pass handles, so `largest_group`
  // has to be a power of four. 128 points with a first radix of 8 start at 16: one stage of eight
  // groups, then the last pass.
  for (int size = largest_group; size >= kSmallestGroup; size /= 4) {
    plain_group<D>(buf, size);
    for (int group = 1; group * size < n; ++group) twiddled_group<D>(buf + 2 * group * size, size / 2, group);
  }
  reordering_pass<D>(out, buf, n);
}

template <uint32_t N, Direction D, Scaling S, uint32_t FirstRadix>
MIVO_FFT_INLINE void pow2_kernel(float* out, float* in) {
  if constexpr (N == FirstRadix) {
    butterfly_kernel<N, D, S>(out, in);
  } else if constexpr (N == 16) {
    sixteen_points<D, S>(out, in);
  } else {
    // The stages work inside `in`, so its samples are gone afterwards.
    if constexpr (S == kScaled) {
      scaled_first_stage<FirstRadix, D>(in, N, std::countr_zero(N));
    } else {
      first_stage<FirstRadix, D>(in, N);
    }
    later_stages<D>(out, in, N, N / FirstRadix);
  }
}

}  // namespace
}  // namespace mivo::fft

namespace mivo {

MIVO_FFT_POW2_KERNELS(MIVO_FFT_DEFINE)

}  // namespace mivo
