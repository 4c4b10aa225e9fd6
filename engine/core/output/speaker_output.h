// The end of the speaker path: the equalizers and the speaker protection agree on one gain per band and
// channel, which is applied once, before the output stage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/core/filterbank/qmf.h"
#include "engine/dynamics/regulator/regulator.h"
#include "engine/spatial/speakers/dynamic_speaker_optimization.h"

namespace mivo {

struct speaker_output_s;

// What the chain needs to know about the stream's rate.
struct speaker_chain_rate_s {
  uint32_t sample_rate;
  uint32_t base_rate;
  uint32_t block_length;
  uint32_t band_count;
  const uint32_t* band_ends;
  float band_level_offset;  // level130
  const regulator_table_s* regulator_table;
};

// The speaker optimisation's gains for the listener's distance.
struct speaker_chain_distance_s {
  dynamic_speaker_optimization_s* dso;  // null unless the advanced virtualizer runs
  dso_distance_s listener;
  int32_t reference_level;  // db16
  dso_curves curves;
};

// The settings of one block. Levels and gains are level130, and arrays hold one value per band.
struct speaker_chain_inputs_s {
  regulator_settings_s regulator;
  speaker_chain_distance_s distance;

  float postgain;
  float chain_level;

  // Each is null while its module is off.
  const float* const* optimizer_gains;  // per channel of the frame
  const float* graphic_equalizer_gains;
  const float* bass_enhancer_gains;
};

// What the chain adds to for the band level meter, one value per band. Either may be null.
struct speaker_chain_display_s {
  float* levels;   // level130
  int32_t* gains;  // db16
};

// The regulator's switches, and where it reports while it is enabled.
struct speaker_chain_regulation_s {
  bool enabled;
  bool speaker_distortion;
  regulator_readings_s* readings;
};

size_t speaker_output_size(uint32_t block_length);
size_t speaker_output_scratch_size(uint32_t block_length);
speaker_output_s* speaker_output_init(void* memory, const speaker_chain_rate_s& rate);
void speaker_output_close(speaker_output_s* speaker);
// Forgets the audio and the levels of the blocks before.
void speaker_output_restart(speaker_output_s* speaker);

// Processes and synthesises one block. `levels` and `gains` are work space of at least 10 rows of 20 bands.
// `equalizer_headroom` is what the per-bin equalizer took off the frame; it returns with `output_gain`.
void speaker_chain_process(speaker_output_s* speaker, const speaker_chain_inputs_s* inputs,
                           const speaker_chain_rate_s& rate, const filterbank_params_s* filterbank,
                           mivo_vr_band_frame_s* frame, mivo_vr_band_levels_s* levels,
                           mivo_vr_band_gains_s* gains, mivo_vr_float_matrix_s* output,
                           const speaker_chain_display_s& display,
                           const speaker_chain_regulation_s& regulation, void* scratch, float output_gain,
                           float equalizer_headroom);

// Adds one gain curve to every row, and floor(gain * scale) to `display` if there is one.
void speaker_chain_gain_sum(mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains, const float* curve,
                            int32_t scale, int32_t* display);

}  // namespace mivo
