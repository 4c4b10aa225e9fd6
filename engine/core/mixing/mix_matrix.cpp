/*
 * Turns a dense matrix into rows of nonzero entries and mixes a buffer in place with them. The
 * carve functions serve both to measure memory and to lay it out, so the two cannot drift apart.
 * Per slot, mix_matrix_apply computes every output, staging those that share a channel with an
 * input, and copies the staged ones back.
 */
#include "engine/core/mixing/mix_matrix.h"

#include <algorithm>

#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {
namespace {

mix_matrix_rows_s* carve_rows(Carver& carver, uint32_t inputs, uint32_t outputs) {
  auto* matrix = carver.take<mix_matrix_rows_s>(1);
  auto* rows = carver.take<mix_matrix_row_s>(outputs);
  for (uint32_t output = 0; output < outputs; ++output) {
    // Each row has room for every input, so the size does not depend on the coefficients. The
    // takes run even when rows is null, so that a measuring pass counts them.
    const mix_matrix_row_s row = {carver.take<uint32_t>(inputs), carver.take<float>(inputs), 0};
    if (rows) rows[output] = row;
  }
  if (matrix) *matrix = {rows, inputs, outputs};
  return matrix;
}

// An output that is also an input waits here until every row has read that input.
mivo_vr_band_buffer_s carve_staging(Carver& carver, uint32_t inputs, uint32_t outputs, uint32_t bins) {
  // One slot is enough, since staging is emptied after each slot. With 2 inputs and 6 outputs only
  // channels 0 and 1 are staged; no row reads 2 to 5.
  return band_buffer_carve(carver, std::min(inputs, outputs), 1, bins);
}

}  // namespace

size_t mix_matrix_size(uint32_t inputs, uint32_t outputs) { return carved_size(carve_rows, inputs, outputs); }

size_t mix_matrix_scratch_size(uint32_t inputs, uint32_t outputs, uint32_t bins) {
  return carved_size(carve_staging, inputs, outputs, bins);
}

mix_matrix_rows_s* mix_matrix_build(uint32_t inputs, uint32_t outputs, const float* matrix, void* memory) {
  Carver carver(memory);
  mix_matrix_rows_s* sparse = carve_rows(carver, inputs, outputs);
  for (uint32_t output = 0; output < outputs; ++output) {
    mix_matrix_row_s& row = sparse->rows[output];
    for (uint32_t input = 0; input < inputs; ++input) {
      // With 6 inputs, output 1 and input 2 are found at index 8.
      const float coefficient = matrix[output * inputs + input];
      if (coefficient == 0) continue;
      row.inputs[row.count] = input;
      row.coefficients[row.count++] = coefficient;
    }
  }
  return sparse;
}

bool mix_matrix_apply_rows(float* out, float** const* channels, const mix_matrix_row_s* row, uint32_t slot,
                           uint32_t bins) {
  if (row->count == 0) {
    cvec_zero(out, bins);
    return true;
  }
  // The first entry overwrites, so out needs no clearing, but out must not be a channel that a
  // later entry reads.
  cvec_scale_copy(out, channels[row->inputs[0]][slot], bins, row->coefficients[0]);
  for (uint32_t entry = 1; entry < row->count; ++entry) {
    const float* in = channels[row->inputs[entry]][slot];
    const float coefficient = row->coefficients[entry];
    for (uint32_t k = 0; k < 2 * bins; k += kLanes)
      store4(out + k, load4(in + k) * coefficient + load4(out + k));
  }
  return false;
}

uint32_t mix_matrix_apply(mivo_vr_band_buffer_s* buffer, const mix_matrix_rows_s* matrix, void* scratch) {
  Carver carver(scratch);
  const mivo_vr_band_buffer_s staging = carve_staging(carver, matrix->inputs, matrix->outputs, buffer->bins);
  uint32_t silent_mask = 0;
  for (uint32_t slot = 0; slot < buffer->slots; ++slot) {
    for (uint32_t output = 0; output < matrix->outputs; ++output) {
      float* out = output < staging.channels ? staging.data[output][0] : buffer->data[output][slot];
      if (mix_matrix_apply_rows(out, buffer->data, &matrix->rows[output], slot, buffer->bins)) {
        silent_mask |= channel_bit(output);
      }
    }
    // Only now has every row read this slot's inputs, so they may be overwritten.
    for (uint32_t output = 0; output < staging.channels; ++output) {
      cvec_copy(buffer->data[output][slot], staging.data[output][0], buffer->bins);
    }
  }
  buffer->channels = matrix->outputs;
  return silent_mask;
}

}  // namespace mivo
