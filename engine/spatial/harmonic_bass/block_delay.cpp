/*
 * Delays a band buffer in place by swapping the new block with the one that has waited longest in
 * a ring of four. `oldest_block` marks where the next swap happens, and a block comes back out
 * four exchanges after it went in.
 */
#include "engine/spatial/harmonic_bass/block_delay.h"

#include "engine/primitives/simd.h"

namespace mivo {

block_delay_s* block_delay_carve(Carver& carver, uint32_t channels, uint32_t bins) {
  block_delay_s* delay = carver.create<block_delay_s>();
  // Carved before the null check, so that a counting carver also counts the ring.
  const mivo_vr_band_buffer_s ring = band_buffer_carve(carver, channels, kHarmonicDelayBlocks * kSlots, bins);
  if (!delay) return nullptr;
  delay->ring = ring;
  block_delay_clear(*delay, 0, channels - 1);
  return delay;
}

void block_delay_clear(const block_delay_s& delay, uint32_t first, uint32_t last) {
  for (uint32_t channel = first; channel <= last && channel < delay.ring.max_channels; ++channel)
    channel_zero(delay.ring, channel);
}

void block_delay_exchange(block_delay_s& delay, const mivo_vr_band_buffer_s& buffer) {
  // A channel that drops out is silenced in every held block, or it would play old sound on its
  // return.
  if (delay.ring.channels > buffer.channels)
    block_delay_clear(delay, buffer.channels, delay.ring.channels - 1);
  delay.ring.channels = buffer.channels;

  const size_t floats = 2 * delay.ring.bins;
  for (uint32_t channel = 0; channel < buffer.channels; ++channel) {
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
      float* held = delay.ring.data[channel][delay.oldest_block * kSlots + slot];
      float* bins = buffer.data[channel][slot];
      // Goes in whole vectors, so both rows must extend to a multiple of kLanes floats.
      for (size_t i = 0; i < floats; i += kLanes) {
        const f32x4 old = load4(held + i);
        store4(held + i, load4(bins + i));
        store4(bins + i, old);
      }
    }
  }
  delay.oldest_block = (delay.oldest_block + 1) % kHarmonicDelayBlocks;
}

}  // namespace mivo
