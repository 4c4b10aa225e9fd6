/*
 * Splits the lowest kSplitBins bins of a channel into a bass share, which is added to the LFE, and
 * a remainder, which stays in the channel. Commit turns a changed cutoff into one weight per bin;
 * the redirect functions apply whatever weights they are handed, so the design has to come first.
 */
#include "engine/dynamics/bass_extraction.h"

#include <algorithm>

#include "engine/primitives/complex.h"

namespace mivo {
namespace {

// Three squarings: 200 becomes 4e4, 1.6e9 and then 2.56e18. A float overflows to infinity from
// 65536 Hz on.
float eighth_power(uint32_t hz) {
  auto power = static_cast<float>(hz);
  for (int squaring = 0; squaring < 3; ++squaring) power *= power;
  return power;
}

// The LFE accumulates, so several channels can be moved one after another. `channel` must not be
// the LFE itself: the second store would overwrite the first and the bass would be lost.
void move_bass(float* const* lfe, float* const* channel, uint32_t slots, const float* weights) {
  for (uint32_t slot = 0; slot < slots; ++slot) {
    for (uint32_t bin = 0; bin < kSplitBins; bin += kLanes) {
      const Complex4 full = load_complex4(channel[slot], bin);
      const Complex4 bass = full * load4(weights + bin);
      store_complex4(lfe[slot], bin, load_complex4(lfe[slot], bin) + bass);
      store_complex4(channel[slot], bin, full - bass);
    }
  }
}

}  // namespace

void bass_extraction_params_init(bass_extraction_s* params) { *params = {}; }

void bass_extraction_params_commit(bass_extraction_s* params, const uint32_t* bin_centres) {
  if (!commit_all(params->enable, params->cutoff_hz)) return;
  const uint32_t cutoff_hz = params->cutoff_hz.active;
  bass_extraction_design(params->weights.data(), cutoff_hz, bin_centres);
  // The search needs ascending centres. A bin centred exactly on the cutoff counts as below it,
  // and kSplitBins results if none lies above.
  params->cutoff_bin =
      static_cast<uint32_t>(std::upper_bound(bin_centres, bin_centres + kSplitBins, cutoff_hz) - bin_centres);
}

// The weight is one half at the cutoff. With a cutoff of 200 Hz, a bin at 100 Hz gives up 256/257
// of itself and one at 400 Hz only 1/257.
void bass_extraction_design(float* weights, uint32_t cutoff_hz, const uint32_t* bin_centres) {
  const float cutoff = eighth_power(cutoff_hz);
  for (uint32_t bin = 0; bin < kSplitBins; ++bin)
    weights[bin] = cutoff / (eighth_power(bin_centres[bin]) + cutoff);
}

void bass_extraction_redirect(mivo_vr_band_buffer_s* buffer, const float* weights, uint32_t channel_mask,
                              uint32_t lfe_channel) {
  // The shift ends the loop after the highest set bit. The LFE's own bit has to be clear.
  for (uint32_t channel = 0; channel_mask != 0; ++channel, channel_mask >>= 1) {
    if (channel_mask & 1) move_bass(buffer->data[lfe_channel], buffer->data[channel], buffer->slots, weights);
  }
}

void bass_extraction_redirect_from(mivo_vr_band_buffer_s* destination, mivo_vr_band_buffer_s* source,
                                   const float* weights, uint32_t lfe_channel) {
  for (uint32_t channel = 0; channel < source->channels; ++channel) {
    move_bass(destination->data[lfe_channel], source->data[channel], source->slots, weights);
  }
}

}  // namespace mivo
