/*
 * Carries the extension frame past the renderers and adds it to the main frame at one of three
 * places, chosen by its map mode and channel count. Each stage checks for itself whether the block
 * concerns it, so the chain can call them all in order. Whenever something is added to a channel,
 * its silent bit is cleared, as later stages skip channels marked silent.
 */
#include "engine/core/chain/extension_stages.h"

#include <algorithm>
#include <array>

#include "engine/core/mixing/frame_layout.h"
#include "engine/core/mixing/lfe.h"
#include "engine/spatial/harmonic_bass/block_delay.h"

namespace mivo {

// The last blocks of the extension. Each is read when its place comes up next for writing.
struct extension_delay_s {
  // One more than the delay, because the newest block is stored before the oldest is read.
  std::array<mivo_vr_band_buffer_s, kHarmonicDelayBlocks + 1> ring;
  uint32_t position;
};

namespace {

// The weights, or null where no bass is extracted.
const float* extraction_weights(const block_s& block) {
  const bass_extraction_s& extraction = block.params.bass_extraction;
  return extraction.enable.active && !block.paths.object_render ? extraction.weights.data() : nullptr;
}

// Both callers run on every block, and the mode lets at most one of them act, so the bass is moved
// once.
void redirect_bass_in_mode(block_s& block, channel_map_mode_e mode) {
  const float* weights = extraction_weights(block);
  if (!weights || block.paths.map_mode != mode) return;
  bass_extraction_redirect_from(&block.frame.main, &block.extension.main, weights, kLfe);
  block.frame.silent_mask &= ~channel_bit(kLfe);
}

void add_extension(block_s& block) {
  const mivo_vr_band_buffer_s& extension = block.extension.main;
  for (uint32_t channel = 0; channel < std::min(extension.channels, block.frame.main.channels); ++channel) {
    channel_add_scaled(block.frame.main, channel, extension, channel, 1);
    block.frame.silent_mask &= ~channel_bit(channel);
  }
}

}  // namespace

void extract_extension_bass(block_s& block) {
  redirect_bass_in_mode(block, kMapWithDynamics);
  const float* weights = extraction_weights(block);
  if (weights && block.paths.map_mode == kMapAsBed && block.extension.main.channels == 2)
    bass_extraction_stage(&block.extension, weights);
}

void add_extension_bed(block_s& block) {
  mivo_vr_band_frame_s& bed = block.extension;
  // Clearing the extension at the end keeps add_stereo_extension and add_multichannel_extension
  // from adding the same bed again.
  if (block.paths.map_mode != kMapAsBed || bed.main.channels == 0) return;
  if (bed.main.channels > 2)
    (block.state.info.extended_bed ? frame_layout_to_twelve : frame_layout_to_eight)(&bed);
  add_extension(block);
  extension_clear(bed);
}

void redirect_untouched_bass(block_s& block) { redirect_bass_in_mode(block, kMapUntouched); }

extension_delay_s* carve_extension_delay(Carver& carver, const mivo_vr_init_info_s& info) {
  if (!info.harmonic_bass_on || info.extra_channels == 0) return nullptr;
  extension_delay_s delay{};
  for (mivo_vr_band_buffer_s& buffer : delay.ring) {
    buffer = band_buffer_carve(carver, std::min(info.extra_channels, kMaxOutputChannels), kSlots, kBins);
    // The memory is there for the full count, but the slots start out empty, so the first delayed
    // blocks add nothing.
    buffer.channels = 0;
  }
  extension_delay_s* placed = carver.create<extension_delay_s>();
  if (placed) *placed = delay;
  return placed;
}

void delay_extension(block_s& block) {
  extension_delay_s* delay = block.state.modules.extension_delay;
  if (!delay) return;
  mivo_vr_band_buffer_s &extension = block.extension.main, &newest = delay->ring[delay->position];
  newest.channels = extension.channels;
  for (uint32_t channel = 0; channel < extension.channels; ++channel)
    channel_copy(newest, channel, extension, channel);
  // With a delay of four the ring has five slots: block 4 goes into slot 4, the position wraps to
  // 0, and block 0 comes out.
  delay->position = (delay->position + 1) % delay->ring.size();
  extension = delay->ring[delay->position];
}

void add_stereo_extension(block_s& block) {
  if (block.extension.main.channels == 2) add_extension(block);
}

// The counts must match exactly; an extension of another size is not added. Pairs are excluded, as
// add_stereo_extension has taken them.
void add_multichannel_extension(block_s& block) {
  const uint32_t channels = block.extension.main.channels;
  if (channels > 2 && channels == block.frame.main.channels) add_extension(block);
}

}  // namespace mivo
