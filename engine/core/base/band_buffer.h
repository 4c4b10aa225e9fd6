// The records through which stages exchange sub-band samples and per-band levels. They own no memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/core/base/memory.h"

namespace mivo {

// data[channel][slot] points at `bins` interleaved complex values. A slot starts on 32 bytes and has room
// for `max_bins` rounded up to a multiple of 4. A stage may run vector code over the spare bins, but they
// can hold anything, NaN included, so nothing from them may reach a bin in use or a sum.
struct mivo_vr_band_buffer_s {
  uint32_t channels;
  uint32_t slots;
  uint32_t bins;
  float*** data;
  uint32_t max_channels;
  uint32_t max_slots;
  uint32_t max_bins;
};

struct mivo_vr_band_frame_s {
  uint32_t silent_mask;          // a set bit: the channel holds zeros and may be skipped
  uint32_t height_flag;          // the layout includes height channels
  mivo_vr_band_buffer_s main;    // bins 0..76
  mivo_vr_band_buffer_s* upper;  // the bins from 77 up, at rates above 48 kHz; else null

  bool is_silent(uint32_t channel) const { return (silent_mask & channel_bit(channel)) != 0; }

  // After a stage has mixed `left` and the channel after it into each other.
  void mark_pair_mixed(uint32_t left) {
    if (!is_silent(left) || !is_silent(left + 1)) silent_mask &= ~(channel_bit(left) | channel_bit(left + 1));
  }
};

// data[row] points at `max_columns` floats and starts on 32 bytes.
struct mivo_vr_float_matrix_s {
  uint32_t rows;
  uint32_t columns;
  float** data;
  uint32_t max_rows;
  uint32_t max_columns;
};

// One row per channel group or channel, one level130 value per processing band. A module adds its gain
// to the gains and to the levels, so that the modules after it see the corrected level.
using mivo_vr_band_levels_s = mivo_vr_float_matrix_s;
using mivo_vr_band_gains_s = mivo_vr_float_matrix_s;

// These carve a record's storage without clearing it, and start with all of the capacity in use.
mivo_vr_band_buffer_s band_buffer_carve(Carver& carver, uint32_t channels, uint32_t slots, uint32_t bins);
mivo_vr_float_matrix_s float_matrix_carve(Carver& carver, uint32_t rows, uint32_t columns);

// The same for a band buffer at a bare address, with `channel_buffers_size` bytes behind it.
void channel_buffers_layout(uint32_t channels, uint32_t slots, uint32_t bins, void* memory,
                            uint32_t max_channels, uint32_t max_slots, uint32_t max_bins,
                            mivo_vr_band_buffer_s* record);
size_t channel_buffers_size(uint32_t max_channels, uint32_t max_slots, uint32_t max_bins);

// `count` neighbouring channels of a buffer, sharing its storage.
inline mivo_vr_band_buffer_s band_buffer_view(const mivo_vr_band_buffer_s& buffer, uint32_t first,
                                              uint32_t count) {
  return {count, buffer.slots, buffer.bins, buffer.data + first, count, buffer.max_slots, buffer.max_bins};
}

// Operations on one channel, over the slots and bins in use of the buffer that is written.
void channel_zero(const mivo_vr_band_buffer_s& buffer, uint32_t channel);
void channel_scale(const mivo_vr_band_buffer_s& buffer, uint32_t channel, float gain);
void channel_copy(const mivo_vr_band_buffer_s& to, uint32_t to_channel, const mivo_vr_band_buffer_s& from,
                  uint32_t from_channel);
void channel_add_scaled(const mivo_vr_band_buffer_s& to, uint32_t to_channel,
                        const mivo_vr_band_buffer_s& from, uint32_t from_channel, float gain);

// Calls `operation(buffer)` on the frame's main buffer, then on its upper buffer if it has one.
template <typename Operation>
void for_each_buffer(mivo_vr_band_frame_s& frame, Operation operation) {
  operation(frame.main);
  if (frame.upper) operation(*frame.upper);
}

}  // namespace mivo
