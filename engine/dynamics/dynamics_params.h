// The settings of the leveler, the dialog enhancer, the regulator and the content steering.
//
// A band setter tells whether anything changed; a refused record changes nothing.
#pragma once

#include <cstdint>

#include "engine/core/base/band_curve.h"

namespace mivo {

// The caller's band records: `count` values in each array, at frequencies in Hz.
struct ieq_bands_s {
  uint32_t count;
  const uint32_t* frequencies;
  const int32_t* targets;  // db16
};

struct regulator_tuning_s {
  uint32_t count;
  const uint32_t* frequencies;
  const int32_t* low_thresholds;  // db16
  const int32_t* high_thresholds;
  const uint32_t* isolated;
};

struct leveler_params_s {
  Param<bool> enable;
  Param<int32_t> amount = 7;  // picks one of the 11 curve presets
  Param<bool> compressor_enable = true;
  Param<bool> drc_enable = true;
  Param<bool> modeler_enable;

  Param<bool> ieq_enable;
  Param<float> ieq_amount = 0.625f;
  UserBands ieq_bands;
  BandCurve ieq_targets;

  // Follows from the two loudness targets while the compressor is off, level130.
  float range = kSilentLevel;

  // Raised by the commit, and cleared by the chain once the leveler has seen them.
  bool needs_reset = true;
  bool ieq_changed = true;
};

void leveler_params_init(leveler_params_s* params, const uint32_t* band_centres, uint32_t band_count);
bool leveler_params_ieq_bands_set(leveler_params_s* params, const ieq_bands_s& bands);
// The two loudness targets are level130. Tells whether the ieq targets changed.
bool leveler_params_commit(leveler_params_s* params, float in_target, float out_target);

struct dialog_enhancer_params_s {
  Param<bool> enable;
  Param<int32_t> amount;  // 0..16
  Param<float> ducking;   // 0..1
};

struct regulator_params_s {
  Param<bool> enable = true;
  Param<bool> speaker_distortion_enable;
  Param<float> timbre_preservation = 1.0f;     // 0..1
  Param<float> overdrive;                      // level130
  Param<float> relaxation = level_from_db(6);  // level130

  UserBands bands;
  BandCurve low_thresholds;
  BandCurve high_thresholds;
  Param<PerBand<uint32_t>> isolated;
};

// What the regulator did in the last block, per band.
struct regulator_results_s {
  PerBand<Published<int32_t>> gains;   // db16
  PerBand<Published<int32_t>> levels;  // before the gain, 1/32 dB at half scale: numerically db16
};

void regulator_params_init(regulator_params_s* params, const uint32_t* band_centres, uint32_t band_count);
bool regulator_params_tuning_set(regulator_params_s* params, const regulator_tuning_s& tuning);
void regulator_params_commit(regulator_params_s* params, regulator_results_s* results);
void regulator_results_reset(regulator_results_s* results);

// How strongly the content calls for each module, 0..1.
struct content_steering_values {
  float volume_leveler = 1;
  float ieq = 1;
  float dialog_enhancer = 0;
  float surround_compressor = 0;
  float virtualizer = 1;
};

// Which modules follow their steering value.
struct steering_params_s {
  Param<bool> ieq;
  Param<bool> volume_leveler;
  Param<bool> dialog_enhancer;
  Param<bool> surround_compressor;
  Param<bool> virtualizer;
};

void steering_params_init(steering_params_s* params);
// No switch becomes active unless there are values to follow.
void steering_params_commit(steering_params_s* params, bool values_available);

}  // namespace mivo
