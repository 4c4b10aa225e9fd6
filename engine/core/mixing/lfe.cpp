/*
 * Band-limits a single channel, and prepares a frame for bass redirection by choosing the source
 * channels and making sure that small layouts have an LFE to receive it.
 */
#include "engine/core/mixing/lfe.h"

#include "engine/core/mixing/frame_layout.h"
#include "engine/dynamics/bass_extraction.h"
#include "engine/primitives/complex.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {
namespace {

// No channel, for a count that is not a known layout.
uint32_t full_range_channels(uint32_t channels) {
  const bool is_layout = channels <= 2 || channels == 6 || channels == 8 || channels == 10 || channels == 12;
  // Six channels give 0x3F without the LFE's bit 3, which is 0x37.
  return is_layout ? (channel_bit(channels) - 1) & ~channel_bit(kLfe) : 0;
}

}  // namespace

void frame_lfe_band_limit(mivo_vr_band_buffer_s* buffer, uint32_t channel, const float* weights) {
  for (uint32_t slot = 0; slot < buffer->slots; ++slot) {
    float* bins = buffer->data[channel][slot];
    for (uint32_t bin = 0; bin < kSplitBins; ++bin)
      store_complex(bins, bin, load_complex(bins, bin) * weights[bin]);
    // The subtraction is unsigned, so a buffer needs at least kSplitBins bins.
    cvec_zero(bins + 2 * kSplitBins, buffer->bins - kSplitBins);
  }
}

void bass_extraction_stage(mivo_vr_band_frame_s* frame, const float* weights) {
  // Must be taken before the padding: stereo gives 0x03, while the padded frame would also name
  // its silent channels.
  const uint32_t sources = full_range_channels(frame->main.channels);
  if (frame->main.channels <= 2) frame_pad(frame, 6);
  bass_extraction_redirect(&frame->main, weights, sources, kLfe);
  frame->silent_mask &= ~channel_bit(kLfe);
}

}  // namespace mivo
