// An eighth-order crossover on the lowest 16 bins that moves bass from the main channels to the LFE.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/core/base/param.h"

namespace mivo {

struct bass_extraction_s {
  Param<bool> enable;
  Param<uint32_t> cutoff_hz = 200;

  uint32_t cutoff_bin = 0;                  // the first bin above the cutoff
  std::array<float, kSplitBins> weights{};  // the share of each bin that moves

  // What the virtualizers leave alone: both are 0 while bass extraction is off.
  uint32_t extracted_hz() const { return enable.active ? cutoff_hz.active : 0; }
  uint32_t extracted_bins() const { return enable.active ? cutoff_bin : 0; }
};

void bass_extraction_params_init(bass_extraction_s* params);
void bass_extraction_params_commit(bass_extraction_s* params, const uint32_t* bin_centres);

void bass_extraction_design(float* weights, uint32_t cutoff_hz, const uint32_t* bin_centres);

// From the channels whose bit is set, within one buffer; and from every channel of a second buffer.
void bass_extraction_redirect(mivo_vr_band_buffer_s* buffer, const float* weights, uint32_t channel_mask,
                              uint32_t lfe_channel);
void bass_extraction_redirect_from(mivo_vr_band_buffer_s* destination, mivo_vr_band_buffer_s* source,
                                   const float* weights, uint32_t lfe_channel);

}  // namespace mivo
