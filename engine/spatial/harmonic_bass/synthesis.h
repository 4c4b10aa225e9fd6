// From harmonic spectra back to the bins of a frame: short overlapping grains in QMF bands 0 and 1, which
// are then split as the filterbank splits those bands.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/primitives/fft.h"
#include "engine/spatial/harmonic_bass/spectrum.h"

namespace mivo {

// Per band, one value per slot: six past slots, the block, and the grains' tails.
using harmonic_bands_s = std::array<std::array<Complex, 16>, 2>;

// The unscaled inverse transforms.
struct harmonic_kernels_s {
  fft_kernel_fn grain;
  fft_kernel_fn lower_split;
  fft_kernel_fn upper_split;
};

harmonic_kernels_s harmonic_kernels_get();

void harmonic_bands_next_block(harmonic_bands_s& bands);

// Adds a grain that starts at `slot`, 0 to 2, of the block.
void harmonic_bands_add_grain(harmonic_bands_s& bands, const harmonic_spectrum_s& harmonics, uint32_t slot,
                              const harmonic_kernels_s& kernels);

// Adds the block to the bins within `mix_steps`, in the first two channels.
void harmonic_bass_inject(const mivo_vr_band_buffer_s& buffer, const harmonic_bands_s& bands,
                          bass_range_s mix_steps, const harmonic_kernels_s& kernels);

}  // namespace mivo
