// A limiter per band that protects the speakers. It follows the loudest channel and gives all the same gains.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/dynamics/regulator/tables.h"

namespace mivo {

struct regulator_s;

// Levels and gains are level130; arrays hold one value per band.
struct regulator_settings_s {
  // The speakers' tuning, which counts in speaker-distortion mode only.
  const float* low_thresholds;
  const float* high_thresholds;
  const uint32_t* isolated;
  float overdrive;   // raises the thresholds
  float relaxation;  // raises them further while the signal masks distortion

  float timbre_preservation;  // 0..1
  float postgain;             // follows the engine, and so lowers the thresholds
  float reference_level;      // brings a band level to the scale of the thresholds ...
  float output_gain;          // ... together with this, which changes with the volume
};

// Per band: the gain, and the level that it answers.
struct regulator_readings_s {
  PerBand<int32_t> gains;   // db16
  PerBand<int32_t> levels;  // 1/32 dB of the level at half scale: numerically the level in db16
};

size_t regulator_size();
// `table` must outlive the regulator.
regulator_s* regulator_init(const regulator_table_s* table, void* memory);
void regulator_reset(regulator_s* regulator);

// Off, the regulator only keeps the bands from driving the output limiter.
void regulator_mode_set(regulator_s* regulator, bool speaker_distortion);

// Adds its gains to every row of `gains` and `levels`; a change in their number resets it. `limiter_level` is
// the output limiter's gain in the last block.
regulator_readings_s regulator_process(regulator_s* regulator, const regulator_settings_s& settings,
                                       mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains,
                                       float limiter_level);

}  // namespace mivo
