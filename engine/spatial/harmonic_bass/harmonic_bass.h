// Adds the second to fourth harmonics of the lowest notes to the first two channels, so that a small
// speaker suggests bass that it cannot play. It delays every channel by four blocks, also when it is off.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

struct harmonic_bass_s;
struct harmonic_bass_params_s;

// `upper_bins`: those of a frame's upper buffer, 0 without one.
size_t harmonic_bass_size(uint32_t upper_bins);
size_t harmonic_bass_scratch_size();

harmonic_bass_s* harmonic_bass_init(void* memory, uint32_t upper_bins);
void harmonic_bass_reset(harmonic_bass_s* bass);
inline void harmonic_bass_close(harmonic_bass_s*) {}

// Silences what is held of the channels from `first` up to and including `last`.
void harmonic_bass_clear_frames(harmonic_bass_s* bass, uint32_t first, uint32_t last);

// Under the state lock. Switching the generator off makes it forget the notes that it has heard.
void harmonic_bass_commit(harmonic_bass_s* bass, harmonic_bass_params_s* params);

// One block of up to twelve channels, in place. The silent mask is delayed with them.
void harmonic_bass_process(harmonic_bass_s* bass, const harmonic_bass_params_s* params,
                           mivo_vr_band_frame_s* frame, void* scratch);

}  // namespace mivo
