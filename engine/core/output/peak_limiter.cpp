// The gain is the product of two parts. The fast one catches each peak and lets go within milliseconds.
// The slow one takes over whatever lasting reduction goes beyond 1.5 dB, so that a loud passage is turned
// down as a whole and not modulated by its own waveform.
#include "engine/core/output/peak_limiter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/base/memory.h"
#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {
namespace {

// Multiplies each output scale, so a scale of 1/256 is neutral.
constexpr float kMakeUpGain = 256;
constexpr float kFastGainGoal = 0.84140015f;  // -1.5 dB
constexpr float kFastGainGoalInverse = 1.1884952f;

// What the limiter remembers of the signal's level.
struct Envelope {
  // Belongs to the sub-block that now waits in the delay line.
  float previous_peak = 0;
  float start_gain = 1;  // the fade of the current sub-block runs from here to `gain`
  float gain = 1;
  float slow_gain = 1;
  float fast_gain = 1;
  // Entries beyond the hold length stay at 1 and so cannot decide the minimum.
  std::array<float, kLimiterMaxHold> held = {1, 1, 1};  // the fast gains that the last sub-blocks needed
  uint32_t held_index = 0;
};

}  // namespace

struct peak_limiter_s {
  uint32_t channel_capacity;
  uint32_t sub_block;
  uint32_t hold_length;
  const float* window;
  float* delay_line;  // one sub-block per channel

  bool enabled = false;
  uint32_t channels = 0;
  uint32_t sub_blocks_per_block = 1;
  uint32_t sample_rate = 0;
  // Null until a rate is accepted. The gain computation reads it unchecked, so the rate must be
  // set before the first run.
  const peak_limiter_rate_record_s* timing = nullptr;
  float ceiling = 1;
  float output_scale = 1 / kMakeUpGain;
  float previous_output_scale = 1 / kMakeUpGain;

  Envelope envelope;
};

namespace {

float* carve_delay_line(Carver& carver, uint32_t channels, uint32_t sub_block) {
  return carver.create<float>(size_t{channels} * sub_block);
}

// Clears the whole capacity, including channels that are not in use at present.
void clear_delay_line(peak_limiter_s* limiter) {
  std::fill_n(limiter->delay_line, limiter->channel_capacity * limiter->sub_block, 0.0f);
}

// Plays a channel's delayed sub-block under the fading gain, and delays `in`, which may be `out`.
void fade(const peak_limiter_s& limiter, uint32_t channel, float* out, const float* in) {
  const size_t length = limiter.sub_block;
  const float* window = limiter.window;
  float* delayed = limiter.delay_line + channel * length;
  // The fade covers a change of the output scale together with the change of gain, so neither
  // makes a step.
  const float from = limiter.previous_output_scale * limiter.envelope.start_gain * kMakeUpGain;
  const float to = limiter.envelope.gain * limiter.output_scale * kMakeUpGain;
  for (size_t k = 0; k < length; k += kLanes) {
    // The order matters: the old samples are read before the input replaces them in the delay
    // line, and the input is stored there before `out`, which may be the same memory, is written.
    const f32x4 samples = load4(delayed + k);
    // The same window read backwards. In a sub-block of 64, sample 0 pairs window[0] for the new
    // gain with window[63] for the old one.
    const f32x4 falling = reverse4(load4(window + length - kLanes - k));
    store4(delayed + k, load4(in + k));
    store4(out + k, fma4(samples * to, load4(window + k), samples * from * falling));
  }
}

// Passes over a NaN, which would stay in the gains for good, but not over the samples beside it.
float channel_peak(const float* samples, size_t stride, uint32_t count) {
  if (stride == 1) {
    // A NaN result falls through to the scalar loop, which also serves strided samples.
    if (const float peak = vec_peak_abs(samples, count); !std::isnan(peak)) return peak;
  }
  float peak = 0;  // std::max keeps its first argument against a NaN
  for (uint32_t k = 0; k < count; ++k) peak = std::max(peak, std::abs(samples[k * stride]));
  return peak;
}

// The smallest of `gain` and those held before it.
float hold(Envelope& envelope, uint32_t length, float gain) {
  // The minimum is taken before the oldest entry is replaced, so a gain counts for its own
  // sub-block and `length` more. With length 2, the gains 0.5, 1, 1, 1 return 0.5, 0.5, 0.5, 1.
  const float smallest = std::min(gain, std::ranges::min(envelope.held));
  envelope.held[envelope.held_index] = gain;
  if (++envelope.held_index == length) envelope.held_index = 0;
  return smallest;
}

// While the fast gain is at its goal or above, the slow one recovers. Otherwise it heads for the
// value that would let the fast gain rest at the goal: from slow 1 and fast 0.5 the target is
// 0.594, and 0.594 * 0.841 is again 0.5.
float next_slow_gain(const peak_limiter_rate_record_s& timing, float slow_gain, float fast_gain) {
  if (fast_gain >= kFastGainGoal) return timing.slow_release * slow_gain + timing.slow_release_rest;
  return slow_gain * fast_gain * kFastGainGoalInverse * timing.slow_attack_rest +
         slow_gain * timing.slow_attack;
}

}  // namespace

size_t peak_limiter_size(uint32_t channels, size_t* state_bytes, size_t* delay_bytes, uint32_t sub_block) {
  const size_t delay_size = carved_size(carve_delay_line, channels, sub_block);
  // The two parts are reported only if both pointers are given; the return value is their sum in
  // either case.
  if (state_bytes && delay_bytes) {
    *state_bytes = placed_size<peak_limiter_s>();
    *delay_bytes = delay_size;
  }
  return placed_size<peak_limiter_s>() + delay_size;
}

peak_limiter_s* peak_limiter_init(uint32_t channels, uint32_t sub_block, void* memory, void* delay_memory) {
  const float* window;
  const uint32_t hold_length = peak_limiter_window_select(sub_block, &window);
  // A sub-block length without a window is refused before anything is written to the memory.
  if (!window) return nullptr;

  auto* limiter = place<peak_limiter_s>(memory);
  limiter->channel_capacity = channels;
  limiter->sub_block = sub_block;
  limiter->hold_length = hold_length;
  limiter->window = window;
  // The delay line follows the state directly unless the caller supplies separate memory for it.
  // Both remain the caller's.
  Carver carver(delay_memory ? delay_memory : limiter + 1);
  limiter->delay_line = carve_delay_line(carver, channels, sub_block);
  return limiter;
}

// The settings stay: rate, ceiling, scales and channel count.
void peak_limiter_reset(peak_limiter_s* limiter) {
  limiter->envelope = {};
  clear_delay_line(limiter);
}

void peak_limiter_enable_set(peak_limiter_s* limiter, uint32_t on) {
  // Samples left from before the limiter was switched off must not be played now. Enabling it
  // again while it runs leaves the line alone.
  if (on && !limiter->enabled) clear_delay_line(limiter);
  limiter->enabled = on != 0;
}

// Compared with the input, ahead of the make-up gain and the output scale.
void peak_limiter_coefficient_set(peak_limiter_s* limiter, float ceiling) { limiter->ceiling = ceiling; }

void peak_limiter_levels_set(peak_limiter_s* limiter, float previous_output_scale, float output_scale) {
  limiter->previous_output_scale = previous_output_scale;
  limiter->output_scale = output_scale;
}

uint32_t peak_limiter_block_length_set(peak_limiter_s* limiter, uint32_t samples) {
  // With a sub-block of 64, a block of 256 makes 4 sub-blocks, and one of 100 is refused and
  // leaves the old setting in force.
  if (samples % limiter->sub_block != 0) return kLimiterRefused;
  limiter->sub_blocks_per_block = samples / limiter->sub_block;
  return 0;
}

uint32_t peak_limiter_channels_set(peak_limiter_s* limiter, uint32_t channels) {
  if (channels > limiter->channel_capacity) return kLimiterRefused;
  limiter->channels = channels;
  return 0;
}

uint32_t peak_limiter_rate_set(peak_limiter_s* limiter, uint32_t rate) {
  if (limiter->timing && rate == limiter->sample_rate) return 0;
  // A rate that is not listed gives the index just past the last entry. If no record comes back,
  // the old rate stays in force.
  const auto index = static_cast<uint32_t>(std::ranges::find(kLimiterRates, rate) - kLimiterRates);
  const peak_limiter_rate_record_s* timing = peak_limiter_rate_table_get(limiter->sub_block, index);
  if (!timing) return kLimiterRefused;
  limiter->sample_rate = rate;
  limiter->timing = timing;
  // The overall gain is kept, so the next fade still starts from the level that was last heard.
  limiter->envelope.slow_gain = limiter->envelope.fast_gain = 1;
  return 0;
}

float peak_limiter_gain_get(const peak_limiter_s* limiter) { return limiter->envelope.gain; }

uint32_t peak_limiter_channels_get(const peak_limiter_s* limiter) { return limiter->channels; }

void peak_limiter_run(peak_limiter_s* limiter, float* const* out, const float* const* in, size_t stride_in,
                      size_t stride_out) {
  peak_limiter_process(limiter, out, in, stride_in, stride_out, limiter->channels);
}

void peak_limiter_process(peak_limiter_s* limiter, float* const* out, const float* const* in,
                          size_t stride_in, size_t stride_out, uint32_t channels) {
  if (!limiter->enabled) return;
  for (uint32_t index = 0; index < limiter->sub_blocks_per_block; ++index) {
    // The gain must be known before any channel is faded, and all channels share it, which keeps
    // the balance between them.
    peak_limiter_gain_compute(limiter,
                              peak_limiter_peak_detect(in, stride_in, channels, index, limiter->sub_block));
    if (stride_in == 1 && stride_out == 1) {
      peak_limiter_apply_planar(limiter, out, in, channels, index);
    } else {
      peak_limiter_apply_strided(limiter, out, in, stride_in, stride_out, channels, index);
    }
    // Only after the last channel, as every fade of this sub-block starts from the previous scale.
    limiter->previous_output_scale = limiter->output_scale;
  }
}

float peak_limiter_peak_detect(const float* const* in, size_t stride, uint32_t channels, uint32_t index,
                               uint32_t sub_block) {
  float peak = 0;
  for (uint32_t channel = 0; channel < channels; ++channel) {
    // A null channel is left out here and in both apply functions, so its part of the delay line
    // does not move on.
    if (!in[channel]) continue;
    peak = std::max(peak, channel_peak(in[channel] + index * sub_block * stride, stride, sub_block));
  }
  return peak;
}

void peak_limiter_gain_compute(peak_limiter_s* limiter, float peak) {
  Envelope& envelope = limiter->envelope;
  const peak_limiter_rate_record_s& timing = *limiter->timing;
  const float slow_gain = envelope.slow_gain;

  // The new gain ends the fade of the delayed sub-block and starts that of the new one, so it must suit both.
  const float level = slow_gain * std::max(envelope.previous_peak, peak);
  // What the fast gain must be after the slow one has acted. With slow gain 0.8, peak 0.05 and
  // ceiling 0.02, the level is 0.04, so 0.5 is needed and the highest gain is 0.4, which brings
  // the peak to 0.02. A level of 0 takes the first branch and is not divided by.
  const float needed =
      limiter->ceiling >= level ? 1 : static_cast<float>(1 / double{level}) * limiter->ceiling;
  const float highest_gain = slow_gain * needed;
  const float held = hold(envelope, limiter->hold_length, needed);
  envelope.previous_peak = peak;
  // Has to be saved before the gain changes, as it is where the fade begins.
  envelope.start_gain = envelope.gain;

  // A fall takes effect in full within this sub-block, with no smoothing but the fade.
  if (highest_gain < envelope.gain) {
    envelope.fast_gain = needed;
    envelope.gain = highest_gain;
  } else {
    // On release the fast gain moves towards the smallest held gain, so it does not rise between
    // two nearby peaks.
    envelope.fast_gain = (held - timing.release * held) + timing.release * envelope.fast_gain;
    // In this branch the highest gain is at least the present one, so the result neither drops nor
    // exceeds what the two peaks allow.
    envelope.gain = std::min(std::max(envelope.gain, envelope.fast_gain * slow_gain), highest_gain);
  }
  // Comes last, so the new slow gain first counts in the next sub-block.
  envelope.slow_gain = next_slow_gain(timing, slow_gain, envelope.fast_gain);
}

void peak_limiter_apply_planar(peak_limiter_s* limiter, float* const* out, const float* const* in,
                               uint32_t channels, uint32_t index) {
  const uint32_t start = index * limiter->sub_block;
  for (uint32_t channel = 0; channel < channels; ++channel) {
    if (in[channel]) fade(*limiter, channel, out[channel] + start, in[channel] + start);
  }
}

void peak_limiter_apply_strided(peak_limiter_s* limiter, float* const* out, const float* const* in,
                                size_t stride_in, size_t stride_out, uint32_t channels, uint32_t index) {
  const uint32_t length = limiter->sub_block, start = index * length;
  // The fade loads neighbouring samples, so strided ones are gathered first. All are read before
  // any is written back, which allows output in place at equal strides. The sub-block must fit the
  // array.
  float staging[kLimiterMaxSubBlock];
  for (uint32_t channel = 0; channel < channels; ++channel) {
    if (!in[channel]) continue;
    for (uint32_t k = 0; k < length; ++k) staging[k] = in[channel][(start + k) * stride_in];
    fade(*limiter, channel, staging, staging);
    for (uint32_t k = 0; k < length; ++k) out[channel][(start + k) * stride_out] = staging[k];
  }
}

}  // namespace mivo
