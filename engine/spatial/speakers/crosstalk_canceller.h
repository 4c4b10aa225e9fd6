// Turns a binaural pair into the signals of two speakers in front of the listener, such that each ear hears
// its own channel. The centre needs no such help: it is split off before rendering and added back after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/speakers/inverse_filter.h"

namespace mivo {

struct crosstalk_canceller_s;

// Angles are half the angle between the speakers, in degrees.
size_t crosstalk_canceller_size();
size_t crosstalk_canceller_scratch_size();
crosstalk_canceller_s* crosstalk_canceller_init(uint32_t base_rate, uint32_t angle, void* memory);

// The paths from the speakers to the ears for `angle`, and the inverse that cancels them from `start_bin` on.
void crosstalk_canceller_design(inverse_filter_s* filter, uint32_t base_rate, uint32_t angle,
                                uint32_t start_bin, const uint32_t* band_ends);

// Forgets the smoothed energies.
void crosstalk_canceller_reset(crosstalk_canceller_s* canceller);

// Cheap when nothing changed. The energies stay.
void crosstalk_canceller_configure(crosstalk_canceller_s* canceller, uint32_t base_rate, uint32_t angle);

// Before rendering. Moves the centre and the LFE of `frame`, where it has them, into channel 0 of `centre`
// and of `lfe`, where those are given. Then evens out, in all but the LFE, the tone of renderer and
// canceller.
void crosstalk_canceller_split(crosstalk_canceller_s* canceller, const mivo_vr_band_buffer_s& frame,
                               const mivo_vr_band_buffer_s* centre, const mivo_vr_band_buffer_s* lfe,
                               uint32_t lfe_index = kLfe);

// After rendering, on channels 0 and 1. `centre` is read only if the last split filled one.
void crosstalk_canceller_process(crosstalk_canceller_s* canceller, const mivo_vr_band_buffer_s& pair,
                                 const mivo_vr_band_buffer_s* centre, uint32_t start_bin,
                                 const uint32_t* band_ends, void* scratch);

// One slot of the above, without the centre.
void crosstalk_canceller_band_matrix(crosstalk_canceller_s* canceller, float* left, float* right,
                                     uint32_t start_bin, const uint32_t* band_ends, void* scratch);

}  // namespace mivo
