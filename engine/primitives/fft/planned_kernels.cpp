// The preferred and the mixed-radix kernels: a plan of radix passes between the caller's two buffers.
#include "engine/primitives/fft/kernels.h"
#include "engine/primitives/fft/passes.h"

namespace mivo::fft {
namespace {

// The filterbanks run 64, 128 and 256 points in every time slot. These get passes of their own, with the
// strides as constants; for the other sizes that would buy little and cost much code.
constexpr bool is_filterbank_size(uint32_t n) { return n == 64 || n == 128 || n == 256; }

enum Passes { kShared, kInlined };

template <uint32_t N, Direction D, Scaling S, Passes P, Remainder Rest>
struct Plan {
  template <uint32_t R, uint32_t... Later>
  MIVO_FFT_INLINE static void run(float* out, float* in) {
    static_assert((R * ... * Later) == N);
    constexpr Remainder kRest = N / R % kLanes == 0 ? kNoRemainder : Rest;
    if constexpr (P == kInlined) {
      first_pass_loop<R, D, kRest>(out, in, N);
    } else {
      first_pass<R, D, kRest>(out, in, N);
    }
    run_from<layout_after_first_pass(R), R, Later...>(out, out, in);
  }

  // The passes alternate between the buffers. The last one writes `out`, in place if the data are there.
  template <Layout L, uint32_t Span, uint32_t R, uint32_t... Later>
  MIVO_FFT_INLINE static void run_from(float* out, float* data, float* spare) {
    const float* table = kTwiddles<R, Span, L>.data();
    if constexpr (sizeof...(Later) == 0) {
      finish<R, L>(out, data, table);
    } else {
      if constexpr (P == kInlined) {
        twiddle_pass_loop<R, D, L>(spare, data, table, N, Span);
      } else {
        twiddle_pass<R, D, L>(spare, data, table, N, Span);
      }
      run_from<L, Span * R, Later...>(out, spare, data);
    }
  }

  template <uint32_t R, Layout L>
  MIVO_FFT_INLINE static void finish(float* out, const float* src, const float* table) {
    if constexpr (P == kInlined) {
      last_pass_loop<R, D, L, S>(out, src, table, N, 1.0f / N);
    } else if constexpr (S == kScaled) {
      scaled_last_pass<R, D, L>(out, src == out ? nullptr : src, table, N, 1.0f / N);
    } else {
      last_pass<R, D, L>(out, src == out ? nullptr : src, table, N);
    }
  }
};

template <uint32_t N, Direction D, Scaling S, uint32_t... Radices>
MIVO_FFT_INLINE void fast_kernel(float* out, float* in) {
  Plan<N, D, S, is_filterbank_size(N) ? kInlined : kShared, kOverlap>::template run<Radices...>(out, in);
}

template <uint32_t N, Direction D, Scaling S, uint32_t... Radices>
MIVO_FFT_INLINE void mixed_kernel(float* out, float* in) {
  if constexpr (sizeof...(Radices) == 1) {
    butterfly_kernel<N, D, S>(out, in);
  } else {
    Plan<N, D, S, kShared, kSingleColumns>::template run<Radices...>(out, in);
  }
}

}  // namespace
}  // namespace mivo::fft

namespace mivo {

MIVO_FFT_FAST_KERNELS(MIVO_FFT_DEFINE)
MIVO_FFT_MIXED_KERNELS(MIVO_FFT_DEFINE)

}  // namespace mivo
