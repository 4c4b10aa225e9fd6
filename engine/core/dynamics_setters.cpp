// The public setters of gains, dynamics and equalizers. mivo_vr.h gives the meaning of each.
#include "engine/core/commit.h"

using namespace mivo;

namespace {

// The limits are in the setting's own integer units, so the clamp comes before the conversion and
// extreme integers never reach it.
void set_level(mivo_vr_state_s* state, Param<float>& param, int32_t db16, int32_t low, int32_t high) {
  set_pending(state, param, level_from_db16_setting(std::clamp(db16, low, high)));
}

void set_sixteenths(mivo_vr_state_s* state, Param<float>& param, int32_t value) {
  // The cast comes before the division, since integer division would turn everything below 16 into
  // 0. So 8 gives 0.5, 20 gives 1 and -3 gives 0.
  set_pending(state, param, static_cast<float>(std::clamp(value, 0, 16)) / 16);
}

}  // namespace

// Gains.

void mivo_vr_pregain_set(mivo_vr_state_s* state, int32_t gain) {
  // A request for 40 dB is stored as the level of 30 dB, and nothing is reported back to the
  // caller. The new gain is heard only after a later commit.
  set_level(state, state->params.gains.pregain, gain, db16_from_db(-130), db16_from_db(30));
}

void mivo_vr_postgain_set(mivo_vr_state_s* state, int32_t gain) {
  set_level(state, state->params.gains.postgain, gain, db16_from_db(-130), db16_from_db(30));
}

void mivo_vr_system_gain_set(mivo_vr_state_s* state, int32_t gain) {
  set_level(state, state->params.gains.system_gain, gain, db16_from_db(-130), db16_from_db(30));
}

void mivo_vr_calibration_boost_set(mivo_vr_state_s* state, int32_t boost) {
  // The lower limit of 0 means that this setting can only raise the level; a negative value
  // becomes no boost.
  set_level(state, state->params.gains.calibration_boost, boost, 0, db16_from_db(12));
}

void mivo_vr_volmax_boost_set(mivo_vr_state_s* state, int32_t boost) {
  set_level(state, state->params.gains.volmax_boost, boost, 0, db16_from_db(12));
}

// Volume leveler, volume modeler and ieq.

void mivo_vr_volume_leveler_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.leveler.enable, enable);
}

void mivo_vr_volume_leveler_compressor_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.leveler.compressor_enable, enable);
}

void mivo_vr_volume_leveler_drc_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.leveler.drc_enable, enable);
}

void mivo_vr_volume_leveler_amount_set(mivo_vr_state_s* state, int32_t amount) {
  // Out of range values move to the nearest limit, so 14 is stored as 10.
  set_clamped(state, state->params.leveler.amount, amount, 0, 10);
}

void mivo_vr_volume_leveler_in_target_set(mivo_vr_state_s* state, int32_t target) {
  // Kept with the gains and not with the leveler's own parameters. commit_dynamics commits the
  // gains first and passes the active target on to the leveler.
  set_level(state, state->params.gains.leveler_in_target, target, db16_from_db(-40), 0);
}

void mivo_vr_volume_leveler_out_target_set(mivo_vr_state_s* state, int32_t target) {
  set_level(state, state->params.gains.leveler_out_target, target, db16_from_db(-40), 0);
}

void mivo_vr_volume_modeler_enable_set(mivo_vr_state_s* state, int32_t enable) {
  // The modeler's switch belongs to the leveler's parameters and is committed with them, while its
  // calibration below belongs to the gains.
  set_pending(state, state->params.leveler.modeler_enable, enable);
}

void mivo_vr_volume_modeler_calibration_set(mivo_vr_state_s* state, int32_t calibration) {
  set_level(state, state->params.gains.modeler_calibration, calibration, db16_from_db(-20), db16_from_db(20));
}

void mivo_vr_ieq_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.leveler.ieq_enable, enable);
}

void mivo_vr_ieq_amount_set(mivo_vr_state_s* state, int32_t amount) {
  set_sixteenths(state, state->params.leveler.ieq_amount, amount);
}

void mivo_vr_ieq_bands_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                           const int32_t* targets) {
  // The whole band update runs inside one lock, so a commit cannot pick up a half-written set of
  // bands and targets.
  change_pending(state, [&] {
    return leveler_params_ieq_bands_set(&state->params.leveler, {count, frequencies, targets});
  });
}

// Dialog and surround.

void mivo_vr_dialog_enhancer_enable_set(mivo_vr_state_s* state, int32_t enable) {
  // Any nonzero value counts as on for the upmixer, which compares the active value with 0.
  // Switching off makes the next commit reset the enhancer.
  set_pending(state, state->params.dialog_enhancer.enable, enable);
}

void mivo_vr_dialog_enhancer_amount_set(mivo_vr_state_s* state, int32_t amount) {
  // Stays an integer from 0 to 16, unlike the ducking below, which is stored as a fraction of 16.
  set_clamped(state, state->params.dialog_enhancer.amount, amount, 0, 16);
}

void mivo_vr_dialog_enhancer_ducking_set(mivo_vr_state_s* state, int32_t ducking) {
  set_sixteenths(state, state->params.dialog_enhancer.ducking, ducking);
}

void mivo_vr_surround_boost_set(mivo_vr_state_s* state, int32_t boost) {
  // Converts with level_from_db16 and not with the conversion that set_level uses, so the two are
  // not interchangeable here without checking both.
  set_pending(state, state->params.surround_boost, level_from_db16(std::clamp(boost, 0, db16_from_db(6))));
}

// Content steering.

void mivo_vr_mi_ieq_steering_enable_set(mivo_vr_state_s* state, int32_t enable) {
  // This and the other steering switches are only requests: the commit also takes into account
  // whether steering is available.
  set_pending(state, state->params.steering.ieq, enable);
}

void mivo_vr_mi_qv_leveler_steering_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.steering.volume_leveler, enable);
}

void mivo_vr_mi_dialog_enhancer_steering_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.steering.dialog_enhancer, enable);
}

void mivo_vr_mi_surround_compressor_steering_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.steering.surround_compressor, enable);
}

void mivo_vr_mi_virtualizer_steering_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.steering.virtualizer, enable);
}

// Bass.

void mivo_vr_bass_enhancer_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.bass_enhancer.enable, enable);
}

void mivo_vr_bass_enhancer_boost_set(mivo_vr_state_s* state, int32_t boost) {
  // Kept as a clamped integer in the setting's units, without the conversion to a level that the
  // gains go through.
  set_clamped(state, state->params.bass_enhancer.boost, boost, 0, db16_from_db(24));
}

void mivo_vr_bass_enhancer_cutoff_frequency_set(mivo_vr_state_s* state, uint32_t hz) {
  // The lower limit also covers 0, which is stored as 20 and does not mean off; the enable is a
  // separate setting.
  set_clamped(state, state->params.bass_enhancer.cutoff_hz, hz, 20, 2000);
}

void mivo_vr_bass_enhancer_width_set(mivo_vr_state_s* state, int32_t width) {
  set_clamped(state, state->params.bass_enhancer.width, width, 2, 64);
}

void mivo_vr_bass_extraction_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.bass_extraction.enable, enable);
}

void mivo_vr_bass_extraction_cutoff_frequency_set(mivo_vr_state_s* state, uint32_t hz) {
  // Reaches beyond the bass path: the crosstalk canceller starts above the bins extracted for
  // channels, and the speaker pair virtualizer takes the extracted frequency as its cutoff.
  set_clamped(state, state->params.bass_extraction.cutoff_hz, hz, 45, 500);
}

// Equalizers.

void mivo_vr_graphic_equalizer_enable_set(mivo_vr_state_s* state, int32_t enable) {
  // Only commit_speaker_path makes the graphic equalizer, the bass enhancer and the regulator
  // active. With another path mode these settings are stored but stay pending, although the commit
  // still clears the dirty flag.
  set_pending(state, state->params.graphic_equalizer.enable, enable);
}

void mivo_vr_graphic_equalizer_bands_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                                         const int32_t* gains) {
  change_pending(state, [&] {
    return graphic_equalizer_bands_set(&state->params.graphic_equalizer, count, frequencies, gains);
  });
}

void mivo_vr_audio_optimizer_enable_set(mivo_vr_state_s* state, int32_t enable) {
  // The optimizer is a module and may be absent, as its parameters live inside it. The call then
  // has no effect, and does not even take the lock.
  if (audio_optimizer_s* optimizer = state->modules.audio_optimizer)
    set_pending(state, optimizer->enable, enable);
}

void mivo_vr_audio_optimizer_bands_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                                       const int32_t* const* gains) {
  audio_optimizer_s* optimizer = state->modules.audio_optimizer;
  // Here the test for the module is inside the change: without an optimizer the lock is still
  // taken, but the result is false and the dirty flag stays as it was.
  change_pending(
      state, [&] { return optimizer && audio_optimizer_bands_set(optimizer, count, frequencies, gains); });
}

void mivo_vr_channel_equalizer_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.channel_equalizer.enable, enable);
}

void mivo_vr_channel_equalizer_bands_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                                         const int32_t* gains) {
  // Unlike the graphic equalizer's, these bands are committed with the spatial parameters, and so
  // in every path mode.
  change_pending(state, [&] {
    return channel_equalizer_bands_set(&state->params.channel_equalizer, count, frequencies, gains);
  });
}

// Regulator.

void mivo_vr_regulator_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.regulator.enable, enable);
}

void mivo_vr_regulator_speaker_dist_enable_set(mivo_vr_state_s* state, int32_t enable) {
  set_pending(state, state->params.regulator.speaker_distortion_enable, enable);
}

void mivo_vr_regulator_overdrive_set(mivo_vr_state_s* state, int32_t overdrive) {
  // Runs from 0 to 12 dB, so a negative overdrive is stored as none; the relaxation below works
  // alike, up to 9 dB.
  set_level(state, state->params.regulator.overdrive, overdrive, 0, db16_from_db(12));
}

void mivo_vr_regulator_relaxation_amount_set(mivo_vr_state_s* state, int32_t amount) {
  set_level(state, state->params.regulator.relaxation, amount, 0, db16_from_db(9));
}

void mivo_vr_regulator_timbre_preservation_set(mivo_vr_state_s* state, int32_t amount) {
  set_sixteenths(state, state->params.regulator.timbre_preservation, amount);
}

void mivo_vr_regulator_tuning_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                                  const int32_t* low, const int32_t* high, const uint32_t* isolated) {
  // Frequencies, both limits and the isolation flags are handed over together under one lock, so a
  // commit never combines the limits of one tuning with the bands of another.
  change_pending(state, [&] {
    return regulator_params_tuning_set(&state->params.regulator, {count, frequencies, low, high, isolated});
  });
}
