// Holds a band buffer back for as long as the harmonic bass generator needs to hear a note.
#pragma once

#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

inline constexpr uint32_t kHarmonicDelayBlocks = 4;

struct block_delay_s {
  mivo_vr_band_buffer_s ring;  // its channels in use are those of the last block
  uint32_t oldest_block;
};

// Starts silent. Null from a counting carver.
block_delay_s* block_delay_carve(Carver& carver, uint32_t channels, uint32_t bins);

// Silences the channels from `first` up to and including `last`.
void block_delay_clear(const block_delay_s& delay, uint32_t first, uint32_t last);

// Takes one block and leaves an older one in its place. A channel that has been missing starts from silence.
void block_delay_exchange(block_delay_s& delay, const mivo_vr_band_buffer_s& buffer);

}  // namespace mivo
