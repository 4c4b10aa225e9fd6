// A look-ahead peak limiter with one gain for all channels.
//
// It measures each sub-block while it plays the one before, so the gain is down before a peak arrives and
// the output lags by one sub-block. No output sample exceeds 256 * output scale * ceiling.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo {

struct peak_limiter_s;

// What a setter returns when it leaves the limiter as it was; otherwise it returns 0.
inline constexpr uint32_t kLimiterRefused = UINT32_MAX;

// The share of its old value that each smoother keeps per sub-block.
struct peak_limiter_rate_record_s {
  float slow_attack;  // 58 ms
  float slow_attack_rest;
  float slow_release;  // 231 ms
  float slow_release_rest;
  float release;       // 7 ms
  float half_release;  // 14 ms; for reference only
};

// A sub-block is 32, 40, 64, 128 or 256 samples. The size is the sum of a state and a delay line, reported
// apart if both pointers are given.
size_t peak_limiter_size(uint32_t channels, size_t* state_bytes, size_t* delay_bytes, uint32_t sub_block);

// The delay line goes to `delay_memory`, or behind the state if that is null. Gives null for another
// sub-block length. The limiter starts disabled, and needs a rate before it runs.
peak_limiter_s* peak_limiter_init(uint32_t channels, uint32_t sub_block, void* memory, void* delay_memory);

// Forgets the signal and keeps the settings.
void peak_limiter_reset(peak_limiter_s* limiter);

void peak_limiter_enable_set(peak_limiter_s* limiter, uint32_t on);
void peak_limiter_coefficient_set(peak_limiter_s* limiter, float ceiling);
// The next sub-block fades from the first scale to the second.
void peak_limiter_levels_set(peak_limiter_s* limiter, float previous_output_scale, float output_scale);
uint32_t peak_limiter_block_length_set(peak_limiter_s* limiter, uint32_t samples);  // whole sub-blocks
uint32_t peak_limiter_channels_set(peak_limiter_s* limiter, uint32_t channels);     // up to the capacity
uint32_t peak_limiter_rate_set(peak_limiter_s* limiter, uint32_t rate);             // one that has a record

float peak_limiter_gain_get(const peak_limiter_s* limiter);  // linear, at the end of the last sub-block
uint32_t peak_limiter_channels_get(const peak_limiter_s* limiter);

// Limits one block, in place if wanted; `run` over the active channels. Strides count floats. A channel
// whose input is null is skipped, and a disabled limiter writes nothing.
void peak_limiter_run(peak_limiter_s* limiter, float* const* out, const float* const* in, size_t stride_in,
                      size_t stride_out);
void peak_limiter_process(peak_limiter_s* limiter, float* const* out, const float* const* in,
                          size_t stride_in, size_t stride_out, uint32_t channels);

// The phases of sub-block `index` of a block.
float peak_limiter_peak_detect(const float* const* in, size_t stride, uint32_t channels, uint32_t index,
                               uint32_t sub_block);
void peak_limiter_gain_compute(peak_limiter_s* limiter, float peak);
void peak_limiter_apply_planar(peak_limiter_s* limiter, float* const* out, const float* const* in,
                               uint32_t channels, uint32_t index);
void peak_limiter_apply_strided(peak_limiter_s* limiter, float* const* out, const float* const* in,
                                size_t stride_in, size_t stride_out, uint32_t channels, uint32_t index);

// The tables.

inline constexpr uint32_t kLimiterRates[] = {192000, 176400, 96000, 88200, 64000, 48000, 44100, 32000, 24000};
inline constexpr uint32_t kLimiterMaxSubBlock = 256;
inline constexpr uint32_t kLimiterMaxHold = 3;

// The record for a sub-block at kLimiterRates[rate_index], or null.
const peak_limiter_rate_record_s* peak_limiter_rate_table_get(uint32_t sub_block, uint32_t rate_index);

// Points `window` at the rising fade of a sub-block and returns for how many sub-blocks a gain is held; null
// and 0 for a length that has none.
uint32_t peak_limiter_window_select(uint32_t sub_block, const float** window);

}  // namespace mivo
