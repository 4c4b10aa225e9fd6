// The bridge between sub-band samples and the dynamics modules, which see one level and answer with one
// gain per processing band and channel group: analyse, let the modules add their gains, apply.
#pragma once

#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

// The power of each band over all the given slots: linear, and as level130.
void band_power_sum(const float* const* slots, uint32_t slot_count, const uint32_t* band_ends, uint32_t bands,
                    float* out);
void band_level_compute(const float* const* slots, uint32_t slot_count, const uint32_t* band_ends,
                        uint32_t bands, float* out);

// Fills each row of `levels` with the level of the channels that `group_map` sends to it, less `level` and
// `offset`, and clears `gains`. Channels 0 and 1 of `extension`, if given, count with those of `buffer`.
void band_analysis(const mivo_vr_band_buffer_s* buffer, const mivo_vr_band_buffer_s* extension,
                   const uint32_t* band_ends, const uint32_t* group_map, mivo_vr_band_levels_s* levels,
                   mivo_vr_band_gains_s* gains, float level, float offset);

// Cuts every group by what the loudest one exceeds `ceiling` by, band by band, then adds `gain`.
void band_gain_link(const float* const* levels, float* const* gains, uint32_t groups, uint32_t bands,
                    float ceiling, float gain);

// Links the gains and multiplies each channel by those of its group, saturating at +-1.
void band_gain_apply(const mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains,
                     const uint32_t* group_map, const uint32_t* band_ends, mivo_vr_band_buffer_s* buffer,
                     mivo_vr_band_buffer_s* extension, float gain, float ceiling);

// For the bins above the last band: the linear gain, per group, that band_gain_apply would give that band.
void levels_to_gains(const mivo_vr_band_levels_s* levels, const mivo_vr_band_gains_s* gains, float* out,
                     float ceiling, float gain);

// Gives each bin its band's gain; the spare bins take the last band's.
void bin_gains_from_bands(const float* band_gains, const uint32_t* band_ends, uint32_t bands,
                          PerBin<float>& bin_gains);

// Multiplies the four slots of a channel by one gain per bin, saturating. Works on pairs of bins.
void band_gain_bins_apply(float* const* slots, const float* bin_gains, uint32_t bins);

// Clears the level130 gains from `bands` up, and turns all 20 into linear gains. Returns 0.
int band_gain_curve(uint32_t bands, float* gains, float* out);

void frame_gain_apply(mivo_vr_band_buffer_s* buffer, float gain);

// The same for the trim of objects, in half dB.
void frame_trim_gain(mivo_vr_band_buffer_s* buffer, int32_t trim);

// (a, b) = (m00 a + m01 b, m10 a + m11 b) for each complex bin.
void pair_matrix_apply(float* a, float* b, uint32_t bins, float m00, float m01, float m10, float m11);

// Turns left and right into sum and difference, or back.
void frame_pair_rotate(mivo_vr_band_buffer_s* buffer);

}  // namespace mivo
