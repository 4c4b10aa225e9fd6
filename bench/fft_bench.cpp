// The filterbanks' FFT kernels against FFTW, which may use the widest vectors that the processor has.
#include <fftw3.h>

#include "bench/comparison.h"
#include "engine/primitives/fft.h"

namespace bench {
namespace {

constexpr uint32_t kSizes[] = {64, 128, 256};
constexpr uint32_t kLargestSize = 256;
constexpr double kGoal = 2;

// Both sides may overwrite their input. Silence stays silence however often they do, and takes as long as
// any other signal, so no copy has to be timed along with the transform.
struct Buffers {
  alignas(64) fftwf_complex in[kLargestSize] = {};
  alignas(64) fftwf_complex out[kLargestSize] = {};
};

Body kernel_body(mivo::fft_kernel_fn kernel, uint32_t n) {
  return [=](benchmark::State& state) {
    Buffers buffers;
    for (auto _ : state) kernel(buffers.out[0], buffers.in[0], n);
  };
}

// FFTW has no scaled transform; our scaled kernels are held against its plain one.
Body fftw_body(int sign, uint32_t n) {
  return [=](benchmark::State& state) {
    Buffers buffers;
    const fftwf_plan plan =
        fftwf_plan_dft_1d(n, buffers.in, buffers.out, sign, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    buffers = {};  // planning writes to them
    for (auto _ : state) fftwf_execute(plan);
    fftwf_destroy_plan(plan);
  };
}

void compare_pair(const std::string& name, const mivo::fft_kernel_pair_s& pair, int sign, uint32_t n) {
  compare({name, kernel_body(pair.unscaled, n), "fftw", fftw_body(sign, n), kGoal});
  compare({name + "_scaled", kernel_body(pair.scaled, n), "fftw", fftw_body(sign, n), kGoal});
}

[[maybe_unused]] const bool kRegistered = [] {
  for (uint32_t n : kSizes) {
    const std::string name = "fft/" + std::to_string(n);
    compare_pair(name + "/fwd", *mivo::fft_fast_forward_pair_get(n), FFTW_FORWARD, n);
    compare_pair(name + "/inv", *mivo::fft_fast_inverse_pair_get(n), FFTW_BACKWARD, n);
  }
  return true;
}();

}  // namespace
}  // namespace bench
