// The end of every path: from a frame of bins back to samples, through the peak limiter.
//
// The limiter gives back the 32 dB of headroom that the modules work under, keeps the samples within
// +-0.99987 and adds a quarter of a block of delay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/core/filterbank/qmf.h"

namespace mivo {

struct output_stage_s;

size_t output_stage_size(uint32_t block_length);
size_t output_stage_scratch_size(uint32_t block_length);
output_stage_s* output_stage_init(void* memory, uint32_t sample_rate, uint32_t block_length);
void output_stage_close(output_stage_s* stage);

// Clears the synthesis history, as a change of the channel count does.
void output_stage_reset(output_stage_s* stage);
// Also empties the limiter's look-ahead.
void output_stage_restart(output_stage_s* stage);

// Synthesises one block of up to 10 channels at `gain` (level130) into the rows of `output`, and sets its
// row and column counts. It uses up the frame, whose main slots need room for the upper bins too.
void output_stage_process(output_stage_s* stage, const filterbank_params_s* filterbank,
                          mivo_vr_band_frame_s* frame, mivo_vr_float_matrix_s* output, void* scratch,
                          float gain);

// Its last phase: limits the block in place.
void output_stage_limit(output_stage_s* stage, mivo_vr_float_matrix_s* output);

// The limiter's deepest gain in the last block, as level130.
float output_stage_limiter_level_get(const output_stage_s* stage);

}  // namespace mivo
