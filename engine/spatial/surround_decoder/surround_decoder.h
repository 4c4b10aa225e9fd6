// The upmixer. In each band of a pair of channels it pans the dominant sound between the two speakers that
// enclose its direction, and spreads the rest, the ambience, over all of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

struct surround_decoder_s;
struct upmix_config_s;
struct upmix_smoothing_s;

// Both suit real speakers, and neither suits a virtualizer.
struct surround_decoder_options_s {
  bool redistribute_centre;  // the centre's bass goes to left and right
  bool full_mode;            // the ambience is decorrelated; a change resets the decoder
};

size_t surround_decoder_size();
size_t surround_decoder_scratch_size(uint32_t upper_bins);

surround_decoder_s* surround_decoder_init(void* memory);
void surround_decoder_reset(surround_decoder_s* decoder);

// Decodes one block in place and gives the buffers the configuration's output channels. A channel that no
// instance decodes keeps its signal; a new one that none feeds is zeroed. `upper` may be null.
void surround_decoder_process(surround_decoder_s* decoder, mivo_vr_band_buffer_s* main,
                              mivo_vr_band_buffer_s* upper, const upmix_config_s* config,
                              const uint32_t* band_ends, const upmix_smoothing_s* smoothing,
                              surround_decoder_options_s options, void* scratch);

}  // namespace mivo
