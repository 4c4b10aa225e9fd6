/*
 * Lays out band buffers and matrices as pointer tables followed by one run of samples, and works
 * on single channels of them. The same carving code serves to count the bytes and to place the
 * parts, so size and layout cannot disagree. The channel operations reach the samples through the
 * tables, slot by slot, and leave the spare bins to the vector routines.
 */
#include "engine/core/base/band_buffer.h"

#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {

mivo_vr_band_buffer_s band_buffer_carve(Carver& carver, uint32_t channels, uint32_t slots, uint32_t bins) {
  const size_t slot_count = size_t{channels} * slots;
  // Two floats per complex bin, after rounding up to whole vectors: 77 bins take the room of 80,
  // or 160 floats.
  const size_t slot_floats = size_t{2} * round_up(bins, kLanes);
  float*** channel_table = carver.take<float**>(channels, alignof(float**));
  float** slot_table = carver.take<float*>(slot_count, alignof(float*));
  float* storage = carver.take<float>(slot_count * slot_floats);
  // A counting pass only adds up sizes, so the tables may be written only when there is real
  // memory behind them.
  if (!carver.is_counting()) {
    for (size_t channel = 0; channel < channels; ++channel)
      channel_table[channel] = slot_table + channel * slots;
    for (size_t slot = 0; slot < slot_count; ++slot) slot_table[slot] = storage + slot * slot_floats;
  }
  return {channels, slots, bins, channel_table, channels, slots, bins};
}

mivo_vr_float_matrix_s float_matrix_carve(Carver& carver, uint32_t rows, uint32_t columns) {
  // Rounding each row up to whole alignment blocks makes every row start as well aligned as the
  // first.
  const size_t row_floats = round_up(size_t{columns}, kBlockAlignment / sizeof(float));
  float** row_table = carver.take<float*>(rows, alignof(float*));
  float* storage = carver.take<float>(rows * row_floats);
  if (!carver.is_counting()) {
    for (size_t row = 0; row < rows; ++row) row_table[row] = storage + row * row_floats;
  }
  return {rows, columns, row_table, rows, columns};
}

void channel_buffers_layout(uint32_t channels, uint32_t slots, uint32_t bins, void* memory,
                            uint32_t max_channels, uint32_t max_slots, uint32_t max_bins,
                            mivo_vr_band_buffer_s* record) {
  Carver carver(memory);
  *record = band_buffer_carve(carver, max_channels, max_slots, max_bins);
  // The strides come from the capacity, not from these counts, so lowering the counts moves no
  // slot.
  record->channels = channels;
  record->slots = slots;
  record->bins = bins;
}

size_t channel_buffers_size(uint32_t max_channels, uint32_t max_slots, uint32_t max_bins) {
  return carved_size(band_buffer_carve, max_channels, max_slots, max_bins);
}

void channel_zero(const mivo_vr_band_buffer_s& buffer, uint32_t channel) {
  for (uint32_t slot = 0; slot < buffer.slots; ++slot) cvec_zero(buffer.data[channel][slot], buffer.bins);
}

void channel_scale(const mivo_vr_band_buffer_s& buffer, uint32_t channel, float gain) {
  for (uint32_t slot = 0; slot < buffer.slots; ++slot)
    vec_scale(buffer.data[channel][slot], 2 * buffer.bins, gain);
}

void channel_copy(const mivo_vr_band_buffer_s& to, uint32_t to_channel, const mivo_vr_band_buffer_s& from,
                  uint32_t from_channel) {
  // The counts are those of the target; the source needs at least as many slots and bins.
  for (uint32_t slot = 0; slot < to.slots; ++slot) {
    cvec_copy(to.data[to_channel][slot], from.data[from_channel][slot], to.bins);
  }
}

void channel_add_scaled(const mivo_vr_band_buffer_s& to, uint32_t to_channel,
                        const mivo_vr_band_buffer_s& from, uint32_t from_channel, float gain) {
  for (uint32_t slot = 0; slot < to.slots; ++slot) {
    cvec_add_scaled(to.data[to_channel][slot], from.data[from_channel][slot], to.bins, gain);
  }
}

}  // namespace mivo
