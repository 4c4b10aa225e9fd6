// Folds a wide channel layout into a narrower one, in place in the sub-band domain. The LFE is never
// mixed into another channel; a fold to stereo or mono drops it.
#pragma once

#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

enum downmix_type_e : int32_t {
  kDownmixPlain = 1,          // with the caller's centre and surround levels
  kDownmixMatrixEncoded = 2,  // surrounds in opposite phase, so that a decoder can find them again
  kDownmixKeepHeights = 3,    // keeps one height pair
};

// Half the gains with which the centre and the surrounds enter a plain fold to stereo.
struct downmix_levels_s {
  float centre = 0.3535f;
  float surround = 0.3535f;
};

// From 12, 10, 8, 6 or 2 channels down to `outputs`. `has_heights` says that channels 6 and 7 of an
// eight-channel buffer are heights; asked for eight outputs, such a buffer has them moved to the side
// pair. Where no fold applies, only the channel count changes.
void downmix_apply(mivo_vr_band_buffer_s* buffer, uint32_t outputs, downmix_type_e type, bool has_heights,
                   downmix_levels_s levels = {});

// The same on both buffers of a frame, keeping its height flag and silent mask true.
void frame_downmix(mivo_vr_band_frame_s* frame, uint32_t outputs, downmix_type_e type,
                   downmix_levels_s levels = {});

// a += 0.707 c and b += 0.707 d.
void downmix_pair_add(float* a, float* b, const float* c, const float* d, uint32_t bins);

// Spreads channel 0 over channels 0 and 1 at equal power. The channel count is the caller's to set.
void mono_to_stereo(mivo_vr_band_buffer_s* buffer);

}  // namespace mivo
