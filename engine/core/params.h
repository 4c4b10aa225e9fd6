// Every setting of the engine, as pending and active values.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/level_math.h"
#include "engine/core/base/param.h"
#include "engine/dynamics/bass_enhancer.h"
#include "engine/dynamics/bass_extraction.h"
#include "engine/dynamics/dynamics_params.h"
#include "engine/dynamics/equalizers.h"
#include "engine/mivo_vr.h"
#include "engine/spatial/bin_equalizer.h"
#include "engine/spatial/harmonic_bass/params.h"
#include "engine/spatial/spatial_params.h"

namespace mivo {

struct mivo_vr_output_mode_s {
  uint32_t mode = MIVO_VR_MODE_STEREO;
  bool has_matrix = false;
  uint32_t matrix_outputs = 0;  // of the last matrix given, even once it is switched off
  std::array<float, kMaxOutputChannels * kMaxBedChannels>
      matrix{};  // [output * the mode's channels + channel]

  bool operator==(const mivo_vr_output_mode_s&) const = default;
};

// All level130.
struct gain_params_s {
  Param<float> pregain;
  Param<float> postgain;
  Param<float> system_gain;
  Param<float> calibration_boost;
  Param<float> volmax_boost = level_from_db16_setting(db16_from_db(9));
  Param<float> modeler_calibration;
  Param<float> leveler_out_target = level_from_db16_setting(db16_from_db(-20));
  Param<float> leveler_in_target = level_from_db16_setting(db16_from_db(-20));
};

inline void gain_params_init(gain_params_s* gains) { *gains = {}; }

inline void gain_params_commit(gain_params_s* gains) {
  commit_all(gains->pregain, gains->postgain, gains->system_gain, gains->calibration_boost,
             gains->volmax_boost, gains->modeler_calibration, gains->leveler_out_target,
             gains->leveler_in_target);
}

enum height_filter_e : uint32_t { kHeightFilterOff, kHeightFilterStrong, kHeightFilterMild };

// Where the objects of a channel map rejoin: before the renderers, or after them.
enum channel_map_mode_e : int32_t { kMapAsBed, kMapWithDynamics, kMapUntouched };

struct engine_params_s {
  Param<mivo_vr_output_mode_s> output;
  Param<bool> height_layout;  // comes with each prepare
  gain_params_s gains;

  steering_params_s steering;
  Param<bool> steering_available;  // comes with each prepare

  leveler_params_s leveler;
  dialog_enhancer_params_s dialog_enhancer;
  Param<float> surround_boost = level_from_db16(db16_from_db(6));
  bass_extraction_s bass_extraction;

  Param<bool> surround_decoder_enable = true;
  virtualizer_params_s virtualizer;
  eye_tracking_params_s eyes;
  Param<int32_t> listener_distance = kDefaultListenerDistance;
  dso_params_s dso;
  Param<int32_t> channel_map_mode;

  harmonic_bass_params_s harmonic_bass;
  Param<uint32_t> height_filter = kHeightFilterOff;
  channel_equalizer_s channel_equalizer;

  // The speaker path's. The audio optimizer keeps its settings in its own state.
  graphic_equalizer_s graphic_equalizer;
  bass_enhancer_params_s bass_enhancer;
  regulator_params_s regulator;
};

}  // namespace mivo
