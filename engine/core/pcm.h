// Conversion between the caller's sample formats and the engine's floats.
#pragma once

#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/mivo_vr.h"

namespace mivo {

// In bytes; 0 for a code that names no samples.
uint32_t pcm_sample_size(uint32_t format);

// Converts `frames` frames of every source channel, from and to the given frame offsets. One side must be
// MIVO_VR_FORMAT_INTERNAL and the other a float or integer format; else it does nothing and returns false.
bool pcm_to_float(const mivo_vr_pcm_buffer_s* src, const mivo_vr_pcm_buffer_s* dst, uint32_t src_offset,
                  uint32_t dst_offset, uint32_t frames);
void pcm_copy_float(const mivo_vr_pcm_buffer_s* src, const mivo_vr_pcm_buffer_s* dst, uint32_t src_offset,
                    uint32_t dst_offset, uint32_t frames);
void pcm_int16_to_float(const mivo_vr_pcm_buffer_s* src, const mivo_vr_pcm_buffer_s* dst, uint32_t src_offset,
                        uint32_t dst_offset, uint32_t frames);

// One input channel as samples that are safe to process: a format that is not converted reads as silence,
// a NaN or an infinity as 0, and the rest is limited to 60 dB above full scale. `frames` is a multiple of 4.
void pcm_read_channel(const mivo_vr_pcm_buffer_s& input, uint32_t channel, uint32_t first_frame,
                      uint32_t frames, float* samples);

// Writes the channels that both sides have, from frame `first_frame` of the output on. Integers saturate.
void pcm_from_float(const mivo_vr_float_matrix_s* staging, const mivo_vr_pcm_buffer_s* output,
                    uint32_t first_frame = 0);

}  // namespace mivo
