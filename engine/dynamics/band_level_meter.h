// Per-band readings for a display: the gain that the dynamics applied in the last block ("instant") and
// the smoothed level. Both are db16, from -12 to +36 dB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo {

struct band_level_meter_s;

size_t band_level_meter_size();
band_level_meter_s* band_level_meter_init(void* memory, uint32_t base_rate);

// Once per block, on the real-time thread. `display` is db16 and `levels` is level130, one per band.
void band_level_meter_process(band_level_meter_s* meter, uint32_t bands, const int32_t* display,
                              const float* levels);

// Adds to out[band] the level of the summed powers of all channels.
void band_level_meter_channel_sum(const float* const* channel_levels, float* out, uint32_t bands,
                                  uint32_t channels);

// The rest is for control threads, under the state lock; it may overlap band_level_meter_process.
void band_level_meter_instant_get(const band_level_meter_s* meter, int32_t* out, uint32_t bands);
void band_level_meter_smoothed_get(const band_level_meter_s* meter, int32_t* out, uint32_t bands);

// Shares the processing bands out among 1 to 20 custom bands, each named by a frequency in Hz.
void band_level_meter_custom_bands_set(band_level_meter_s* meter, const uint32_t* band_centres,
                                       uint32_t bands, uint32_t count, const uint32_t* edges);
void band_level_meter_custom_levels(const band_level_meter_s* meter, int32_t* smoothed, int32_t* instant);

}  // namespace mivo
