// A custom output matrix, compiled to sparse rows so that an output costs only the inputs that feed it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

struct mix_matrix_row_s {
  uint32_t* inputs;
  float* coefficients;
  uint32_t count;
};

struct mix_matrix_rows_s {
  mix_matrix_row_s* rows;  // one per output
  uint32_t inputs;
  uint32_t outputs;
};

size_t mix_matrix_size(uint32_t inputs, uint32_t outputs);
size_t mix_matrix_scratch_size(uint32_t inputs, uint32_t outputs, uint32_t bins);

// `matrix` holds the coefficients of output 0, then those of output 1, and so on.
mix_matrix_rows_s* mix_matrix_build(uint32_t inputs, uint32_t outputs, const float* matrix, void* memory);

// Mixes in place. Returns the silent mask: the outputs that nothing feeds.
uint32_t mix_matrix_apply(mivo_vr_band_buffer_s* buffer, const mix_matrix_rows_s* matrix, void* scratch);

// One slot of one output. Returns true when the row is empty and `out` was cleared.
bool mix_matrix_apply_rows(float* out, float** const* channels, const mix_matrix_row_s* row, uint32_t slot,
                           uint32_t bins);

}  // namespace mivo
