/*
 * Builds constant tables of kernel pointers and looks them up by transform size. Each table and
 * its size list expand from the same row macro, so an index into one fits the other. Lookups scan
 * the sizes, then pick direction or scaling from the row found; an unlisted size ends in null.
 */
#include "engine/primitives/fft.h"

#include <cstddef>

#include "engine/primitives/fft/kernels.h"

namespace mivo {

#define SIZE_OF(family, n, ...) n,
#define FORWARD_PAIR(family, n, ...) {fft_##family##_##n##_fwd, fft_##family##_##n##_fwd_scaled},
#define INVERSE_PAIR(family, n, ...) {fft_##family##_##n##_inv, fft_##family##_##n##_inv_scaled},
// Inverse comes first to match the member order of fft_fast_entry_s; both members share a type, so
// a swap would still compile.
#define FAST_ENTRY(...) {INVERSE_PAIR(__VA_ARGS__) FORWARD_PAIR(__VA_ARGS__)},

// The array lengths must equal those in the extern declarations of kernels.h, so adding a row
// means raising the count there.
const fft_fast_entry_s fft_fast_table[] = {MIVO_FFT_FAST_KERNELS(FAST_ENTRY)};
const fft_kernel_pair_s fft_generic_forward_table[] = {MIVO_FFT_GENERIC_KERNELS(FORWARD_PAIR)};
const fft_kernel_pair_s fft_generic_inverse_table[] = {MIVO_FFT_GENERIC_KERNELS(INVERSE_PAIR)};

namespace {

constexpr uint32_t kFastSizes[] = {MIVO_FFT_FAST_KERNELS(SIZE_OF)};
constexpr uint32_t kGenericSizes[] = {MIVO_FFT_GENERIC_KERNELS(SIZE_OF)};

// `Rows` is deduced from both arrays, so differing lengths do not compile. In the fast table, 128
// matches at row 1, while 20 matches nothing.
template <typename Row, size_t Rows>
const Row* find_row(const Row (&table)[Rows], const uint32_t (&sizes)[Rows], uint32_t n) {
  for (size_t row = 0; row < Rows; ++row) {
    if (sizes[row] == n) return &table[row];
  }
  return nullptr;
}

// Passes a failed lookup on as null instead of dereferencing it.
fft_kernel_fn unscaled_of(const fft_kernel_pair_s* pair) { return pair ? pair->unscaled : nullptr; }
fft_kernel_fn scaled_of(const fft_kernel_pair_s* pair) { return pair ? pair->scaled : nullptr; }

}  // namespace

const fft_kernel_pair_s* fft_fast_forward_pair_get(uint32_t n) {
  const fft_fast_entry_s* entry = find_row(fft_fast_table, kFastSizes, n);
  return entry ? &entry->forward : nullptr;
}

const fft_kernel_pair_s* fft_fast_inverse_pair_get(uint32_t n) {
  const fft_fast_entry_s* entry = find_row(fft_fast_table, kFastSizes, n);
  return entry ? &entry->inverse : nullptr;
}

const fft_kernel_pair_s* fft_generic_forward_pair_get(uint32_t n) {
  return find_row(fft_generic_forward_table, kGenericSizes, n);
}

const fft_kernel_pair_s* fft_generic_inverse_pair_get(uint32_t n) {
  return find_row(fft_generic_inverse_table, kGenericSizes, n);
}

fft_kernel_fn fft_generic_forward_kernel_get(uint32_t n) {
  return unscaled_of(fft_generic_forward_pair_get(n));
}

fft_kernel_fn fft_generic_forward_scaled_kernel_get(uint32_t n) {
  return scaled_of(fft_generic_forward_pair_get(n));
}

fft_kernel_fn fft_generic_inverse_kernel_get(uint32_t n) {
  return unscaled_of(fft_generic_inverse_pair_get(n));
}

fft_kernel_fn fft_generic_inverse_scaled_kernel_get(uint32_t n) {
  return scaled_of(fft_generic_inverse_pair_get(n));
}

}  // namespace mivo
