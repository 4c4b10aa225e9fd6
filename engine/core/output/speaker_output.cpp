/*
 * Turns one block of band data into speaker output. The audible channels are packed into rows,
 * their band levels are measured, and each active stage then adds its curve to levels and gains
 * alike, so that a later stage sees what the earlier ones did. The summed gains are applied to the
 * frame once, and the output stage synthesises the result. If no stage works per band, the frame
 * goes straight to the output stage with a single gain. Regulator and output stage keep state from
 * block to block.
 */
#include "engine/core/output/speaker_output.h"

#include <algorithm>
#include <cmath>

#include "engine/core/base/band_gains.h"
#include "engine/core/base/level_math.h"
#include "engine/core/output/output_stage.h"
#include "engine/dynamics/band_level_meter.h"

namespace mivo {

struct speaker_output_s {
  regulator_s* regulator;
  // Remembers the switch of the block before, so that the regulator is reset once on turning off
  // and not in every block it stays off.
  bool regulator_was_enabled;
  output_stage_s* output_stage;
};

namespace {

// No band leaves above an amplitude of 1/80: that of a sine 3 dB over full scale. The limiter does the rest.
constexpr float kBandCeiling = -0.29278308f;

// The display shows the equalizer's gain in full, and half of the bass enhancer's.
constexpr int32_t kEqualizerDisplayScale = 2080;
// A level of 1 is 130 dB and the display counts sixteenths of a dB, so the full scale is 130 * 16
// = 2080. A curve value of 0.125 shows as 260 for the equalizer and 130 here.
constexpr int32_t kBassDisplayScale = 1040;

// Each channel is a group of its own.
constexpr uint32_t kOwnGroups[kMaxOutputChannels] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// The channels of a frame that are not silent. The levels and the gains have one row for each.
struct AudibleChannels {
  // Only the channel pointers are packed; the samples stay in the frame, so writing through
  // `buffer` changes the frame. With channel 1 of three silent, rows 0 and 1 stand for channels 0
  // and 2.
  explicit AudibleChannels(const mivo_vr_band_frame_s& frame) : buffer(frame.main) {
    buffer.channels = 0;
    buffer.data = slots;
    for (uint32_t channel = 0; channel < std::min(frame.main.channels, kMaxOutputChannels); ++channel) {
      if (frame.is_silent(channel)) continue;
      slots[buffer.channels] = frame.main.data[channel];
      frame_channels[buffer.channels++] = channel;
    }
  }
  // `buffer.data` points at this object's own slots, and a copy would still point at those of the
  // original.
  AudibleChannels(const AudibleChannels&) = delete;

  mivo_vr_band_buffer_s buffer;
  float** slots[kMaxOutputChannels];
  uint32_t frame_channels[kMaxOutputChannels];
};

// What the stages of one block work on.
struct Block {
  const speaker_chain_inputs_s& inputs;
  const speaker_chain_rate_s& rate;
  AudibleChannels audible;
  mivo_vr_band_levels_s* levels;
  mivo_vr_band_gains_s* gains;
};

struct Regions {
  speaker_output_s* speaker;
  void* regulator;
  void* output_stage;
};

// Sizing and initialisation both run this function, so the size asked for and the regions handed
// out agree as long as both get the same block length.
Regions lay_out(Carver& carver, uint32_t block_length) {
  return {carver.create<speaker_output_s>(), carver.take_bytes(regulator_size()),
          carver.take_bytes(output_stage_size(block_length))};
}

void add_to_row(mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains, uint32_t row,
                const float* curve) {
  for (uint32_t band = 0; band < levels->columns; ++band) {
    // Only the level has a floor. The gain takes the whole curve even where the band is silent.
    levels->data[row][band] = std::max(kSilentLevel, levels->data[row][band] + curve[band]);
    gains->data[row][band] += curve[band];
  }
}

bool has_band_stages(const speaker_chain_inputs_s& inputs, const speaker_chain_regulation_s& regulation) {
  return regulation.enabled || inputs.optimizer_gains || inputs.graphic_equalizer_gains ||
         inputs.bass_enhancer_gains || inputs.distance.dso;
}

void switch_regulator(speaker_output_s& speaker, const speaker_chain_regulation_s& regulation) {
  if (speaker.regulator_was_enabled && !regulation.enabled) regulator_reset(speaker.regulator);
  speaker.regulator_was_enabled = regulation.enabled;
  regulator_mode_set(speaker.regulator, regulation.speaker_distortion);
}

// The levels count the headroom in, as it is given back along with the gains.
void measure(Block& block, float equalizer_headroom) {
  block.levels->rows = block.gains->rows = block.audible.buffer.channels;
  block.levels->columns = block.gains->columns = block.rate.band_count;
  band_analysis(&block.audible.buffer, nullptr, block.rate.band_ends, kOwnGroups, block.levels, block.gains,
                -equalizer_headroom, block.rate.band_level_offset);
}

void add_tone_controls(Block& block, int32_t* display_gains) {
  if (const float* curve = block.inputs.graphic_equalizer_gains)
    speaker_chain_gain_sum(block.levels, block.gains, curve, kEqualizerDisplayScale, display_gains);
  if (const float* curve = block.inputs.bass_enhancer_gains)
    speaker_chain_gain_sum(block.levels, block.gains, curve, kBassDisplayScale, display_gains);
}

// The optimizer's curves are indexed by frame channel and the levels by packed row, hence the
// translation.
void add_optimizer(Block& block) {
  for (uint32_t row = 0; row < block.levels->rows; ++row)
    add_to_row(block.levels, block.gains, row,
               block.inputs.optimizer_gains[block.audible.frame_channels[row]]);
}

void add_distance_gains(Block& block, float output_gain, void* scratch) {
  const auto& [dso, listener, reference_level, curves] = block.inputs.distance;
  // What postgain and output gain add is taken off the chain level: with 0, 0.05 and 0.02 full
  // scale becomes -0.07.
  const float full_scale = block.inputs.chain_level - (block.inputs.postgain + output_gain);
  dynamic_speaker_optimization_distance_offset(block.levels, block.gains, listener);
  dynamic_speaker_optimization_distance_gains(dso, block.levels, block.gains, listener, reference_level,
                                              curves, full_scale, scratch);
}

// The bins above the last band follow it. They go first, as applying the band gains changes them.
void apply_gains(Block& block, const mivo_vr_band_buffer_s* upper, float gain, float ceiling) {
  // `upper` still has all channels of the frame, so a row's gain goes to its frame channel and not
  // to the channel with the row's number.
  if (upper) {
    float upper_gains[kMaxOutputChannels];
    levels_to_gains(block.levels, block.gains, upper_gains, ceiling, gain);
    for (uint32_t row = 0; row < block.levels->rows; ++row)
      channel_scale(*upper, block.audible.frame_channels[row], upper_gains[row]);
  }
  band_gain_apply(block.levels, block.gains, kOwnGroups, block.rate.band_ends, &block.audible.buffer, nullptr,
                  gain, ceiling);
}

}  // namespace

size_t speaker_output_size(uint32_t block_length) { return carved_size(lay_out, block_length); }

size_t speaker_output_scratch_size(uint32_t block_length) {
  // The larger size is enough, as the distance gains are finished with the scratch memory before
  // the output stage gets it.
  return std::max(output_stage_scratch_size(block_length), dynamic_speaker_optimization_scratch_size());
}

// `memory` must hold speaker_output_size() bytes for the same block length. The regulator and the
// output stage live in it as well, so it has to outlast the returned pointer.
speaker_output_s* speaker_output_init(void* memory, const speaker_chain_rate_s& rate) {
  Carver carver(memory);
  const Regions regions = lay_out(carver, rate.block_length);
  regions.speaker->regulator = regulator_init(rate.regulator_table, regions.regulator);
  regions.speaker->output_stage =
      output_stage_init(regions.output_stage, rate.sample_rate, rate.block_length);
  return regions.speaker;
}

void speaker_output_restart(speaker_output_s* speaker) {
  regulator_reset(speaker->regulator);
  output_stage_restart(speaker->output_stage);
}

void speaker_output_close(speaker_output_s* speaker) { output_stage_close(speaker->output_stage); }

void speaker_chain_process(speaker_output_s* speaker, const speaker_chain_inputs_s* inputs,
                           const speaker_chain_rate_s& rate, const filterbank_params_s* filterbank,
                           mivo_vr_band_frame_s* frame, mivo_vr_band_levels_s* levels,
                           mivo_vr_band_gains_s* gains, mivo_vr_float_matrix_s* output,
                           const speaker_chain_display_s& display,
                           const speaker_chain_regulation_s& regulation, void* scratch, float output_gain,
                           float equalizer_headroom) {
  Block block{*inputs, rate, AudibleChannels(*frame), levels, gains};
  const float gain = output_gain + equalizer_headroom;

  switch_regulator(*speaker, regulation);
  measure(block, equalizer_headroom);
  add_tone_controls(block, display.gains);
  // The meter shows what the listener asked for, not what corrects and protects the speakers.
  if (display.levels)
    band_level_meter_channel_sum(levels->data, display.levels, levels->columns, levels->rows);

  // Without a band stage the levels and gains have served only the meter. The frame is left as it
  // is, and the output stage applies the whole gain, headroom included.
  if (!has_band_stages(*inputs, regulation)) {
    output_stage_process(speaker->output_stage, filterbank, frame, output, scratch, gain);
    return;
  }
  if (inputs->optimizer_gains) add_optimizer(block);
  if (inputs->distance.dso) add_distance_gains(block, output_gain, scratch);
  // The regulator comes last so that it judges the levels with all other curves added. The limiter
  // level it gets stems from earlier blocks, as this one has not reached the output stage yet.
  // `readings` must not be null here.
  if (regulation.enabled) {
    *regulation.readings = regulator_process(speaker->regulator, inputs->regulator, levels, gains,
                                             output_stage_limiter_level_get(speaker->output_stage));
  }
  // The measured levels leave out the output gain, so the ceiling is lowered by it: a gain of 0.1
  // moves it from about -0.293 to -0.393.
  apply_gains(block, frame->upper, gain, kBandCeiling - output_gain);
  // The bands already carry the gain, and passing it again would apply it twice.
  output_stage_process(speaker->output_stage, filterbank, frame, output, scratch, 0);
}

void speaker_chain_gain_sum(mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains, const float* curve,
                            int32_t scale, int32_t* display) {
  for (uint32_t row = 0; row < levels->rows; ++row) add_to_row(levels, gains, row, curve);
  // The display gets the curve once, however many rows there are, and even if there are none.
  // Rounding down also holds below zero: -2.08 becomes -3.
  for (uint32_t band = 0; display && band < levels->columns; ++band)
    display[band] += static_cast<int32_t>(std::floor(curve[band] * static_cast<float>(scale)));
}

}  // namespace mivo
