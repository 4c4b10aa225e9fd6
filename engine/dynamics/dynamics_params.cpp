/*
 * Settings wait in a pending copy, written by init and the setters, until a commit makes them
 * active and derives what depends on them. Init comes first, since it wipes the whole record and
 * supplies the band centres that the band setters work with.
 */
#include "engine/dynamics/dynamics_params.h"

namespace mivo {
namespace {

constexpr int32_t kIeqTargetRange = db16_from_db(30);
constexpr int32_t kLowestThreshold = db16_from_db(-130);
constexpr int32_t kDefaultLowThreshold = db16_from_db(-12);

// With the compressor off and the output target 10 dB above the input target, the range is -(10 +
// 0.75) * 0.445, about -4.8 dB.
float leveler_range(bool compressor_on, float in_target, float out_target) {
  constexpr float kMargin = level_from_db(0.75);
  constexpr float kSlope = 0.4452066f;
  return compressor_on || in_target > out_target ? kSilentLevel
                                                 : -((out_target - in_target) + kMargin) * kSlope;
}

}  // namespace

void leveler_params_init(leveler_params_s* params, const uint32_t* band_centres, uint32_t band_count) {
  *params = {};
  params->ieq_bands = {band_centres, band_count};
}

bool leveler_params_ieq_bands_set(leveler_params_s* params, const ieq_bands_s& bands) {
  // Targets are set only once their frequencies are accepted, so false means a refusal or no
  // change.
  return params->ieq_bands.accept(bands.count, bands.frequencies) &&
         params->ieq_targets.set(params->ieq_bands, bands.targets, -kIeqTargetRange, kIeqTargetRange);
}

bool leveler_params_commit(leveler_params_s* params, float in_target, float out_target) {
  commit_all(params->enable, params->amount, params->compressor_enable, params->modeler_enable,
             params->ieq_enable, params->ieq_amount);
  params->needs_reset |= params->drc_enable.commit();
  // Reads the compressor switch as just committed, so it must follow commit_all.
  params->range = leveler_range(params->compressor_enable.active, in_target, out_target);
  const bool targets_changed = params->ieq_targets.commit();
  params->ieq_changed |= targets_changed;
  return targets_changed;
}

void regulator_params_init(regulator_params_s* params, const uint32_t* band_centres, uint32_t band_count) {
  *params = {};
  params->bands = {band_centres, band_count};
  // Only the pending thresholds get -12 dB; they take effect with the first commit.
  std::fill_n(params->low_thresholds.db16.pending.begin(), band_count, kDefaultLowThreshold);
}

bool regulator_params_tuning_set(regulator_params_s* params, const regulator_tuning_s& tuning) {
  if (!params->bands.accept(tuning.count, tuning.frequencies)) return false;
  bool changed = params->low_thresholds.set(params->bands, tuning.low_thresholds, kLowestThreshold, 0);
  // The |= stores this part even if an earlier one has changed, where || would skip it.
  changed |= params->high_thresholds.set(params->bands, tuning.high_thresholds, kLowestThreshold, 0);
  changed |= band_map_flags(&params->bands.map, params->isolated.pending.data(), tuning.isolated);
  return changed;
}

void regulator_params_commit(regulator_params_s* params, regulator_results_s* results) {
  // Cleared only on the switch from on to off, so that the last gains and levels do not linger.
  if (params->enable.commit() && !params->enable.active) regulator_results_reset(results);
  commit_all(params->speaker_distortion_enable, params->timbre_preservation, params->overdrive,
             params->relaxation, params->low_thresholds, params->high_thresholds, params->isolated);
}

void regulator_results_reset(regulator_results_s* results) {
  for (auto& gain : results->gains) gain.set(0);
  for (auto& level : results->levels) level.set(0);
}

void steering_params_init(steering_params_s* params) { *params = {}; }

void steering_params_commit(steering_params_s* params, bool values_available) {
  for (Param<bool>* enable : {&params->ieq, &params->volume_leveler, &params->dialog_enhancer,
                              &params->surround_compressor, &params->virtualizer}) {
    // The pending choice stays untouched, so a switch turns on again at the first commit that has
    // values.
    enable->active = enable->pending && values_available;
  }
}

}  // namespace mivo
