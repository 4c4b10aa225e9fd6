// From input samples to the bins that the chain works on: QMF analysis, then the hybrid split.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/core/filterbank/hybrid.h"
#include "engine/core/filterbank/qmf.h"
#include "engine/core/rate_config.h"

namespace mivo {

// 18 dB of headroom for the modules; the limiter gives it back.
inline constexpr float kFrontEndGain = 0.125f;

struct front_end_s {
  filterbank_params_s filterbank;
  qmf_analysis_state_s* qmf;
  hybrid_state_s* hybrid;

  // The last few QMF slots of each channel. They hold back the bands that are not split for as long as the
  // split takes. All channels share one position.
  mivo_vr_band_buffer_s ring;
  uint32_t ring_position;
};

// Lays out silent filterbanks for `channels`, with the symmetric set in force.
front_end_s filterbanks_init(Carver& carver, uint32_t channels, const mivo_vr_rate_config_s& rate);
void filterbanks_close(front_end_s* front_end);
void filterbanks_reset(front_end_s* front_end);
void filterbanks_channel_reset(front_end_s* front_end, uint32_t channel);

// Its two halves.
void front_end_analysis_reset(front_end_s* front_end, uint32_t channel);
void front_end_split_reset(front_end_s* front_end, uint32_t channel);

// One block of one channel's samples into that channel of `qmf`.
size_t front_end_scratch_size(uint32_t block_length);
void front_end_analyse(front_end_s* front_end, uint32_t channel, const float* samples,
                       mivo_vr_band_buffer_s* qmf, void* scratch);

// Makes one slot of bins from one slot of `channel`'s QMF bands times `gain`. `slot` counts from the ring's
// position, which stays until front_end_advance.
void front_end_split(front_end_s* front_end, uint32_t channel, uint32_t slot, const float* bands, float gain,
                     float* bins);
void front_end_advance(front_end_s* front_end, uint32_t slots);

}  // namespace mivo
