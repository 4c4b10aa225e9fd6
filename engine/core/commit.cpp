/*
 * Moves pending settings into the active values that the audio code reads, and derives from them
 * what depends on the rate or on other settings. Initialization writes the defaults and then goes
 * through the same commit as later changes. The order inside the commit matters, since some groups
 * are computed from active values of others, and groups that the configuration did not build are
 * left out.
 */
#include "engine/core/commit.h"

#include <utility>

#include "engine/dynamics/dialog_enhancer/dialog_enhancer.h"
#include "engine/dynamics/leveler/ieq_target.h"
#include "engine/spatial/harmonic_bass/harmonic_bass.h"

namespace mivo {
namespace {

void commit_dynamics(mivo_vr_state_s& state) {
  engine_params_s& params = state.params;
  bass_extraction_params_commit(&params.bass_extraction, state.rate->bin_centres);
  params.surround_boost.commit();

  dialog_enhancer_params_s& dialog = params.dialog_enhancer;
  // Resets only on the change from on to off, so that switching on again does not resume from old
  // state.
  if (dialog.enable.commit() && !dialog.enable.active) dialog_enhancer_reset(state.modules.dialog_enhancer);
  commit_all(dialog.amount, dialog.ducking);

  // Availability goes first, because the steering switches are committed against its active value.
  params.steering_available.commit();
  steering_params_commit(&params.steering, params.steering_available.active);

  // Gains go before the leveler, which is given the active in and out targets and would otherwise
  // work with the previous ones.
  gain_params_commit(&params.gains);
  if (leveler_params_commit(&params.leveler, params.gains.leveler_in_target.active,
                            params.gains.leveler_out_target.active)) {
    ieq_target_s*& target = state.modules.ieq_target;
    // The present target is passed in and the result takes its place, through a reference to the
    // module's own pointer.
    target = ieq_target_prepare(params.leveler.ieq_targets.levels.data(), state.rate->band_count, target);
  }
}

void commit_spatial(mivo_vr_state_s& state) {
  engine_params_s& params = state.params;
  commit_all(params.surround_decoder_enable, params.height_filter, params.channel_map_mode,
             params.eyes.enable, params.eyes.coordinates, params.listener_distance);
  if (state.modules.harmonic_bass) harmonic_bass_commit(state.modules.harmonic_bass, &params.harmonic_bass);
  channel_equalizer_commit(&params.channel_equalizer, state.rate->band_ends);
  if (path_has_renderers(state.info.path_mode)) virtualizer_params_commit(&params.virtualizer);
  // Uses the listener distance that commit_all made active above, so it cannot move ahead of that
  // call.
  if (has_advanced_virtualizer(state.info)) dso_params_commit(&params.dso, params.listener_distance.active);
}

void commit_speaker_path(mivo_vr_state_s& state) {
  engine_params_s& params = state.params;
  graphic_equalizer_commit(&params.graphic_equalizer);
  bass_enhancer_params_commit(&params.bass_enhancer);
  regulator_params_commit(&params.regulator, &state.regulator_results);
  audio_optimizer_commit(state.modules.audio_optimizer);
}

}  // namespace

void engine_init_parameters(mivo_vr_state_s* state) {
  engine_params_s& params = state->params;
  const uint32_t* centres = state->rate->band_centres;
  const uint32_t bands = state->rate->band_count;

  gain_params_init(&params.gains);
  steering_params_init(&params.steering);
  leveler_params_init(&params.leveler, centres, bands);
  bass_extraction_params_init(&params.bass_extraction);
  virtualizer_params_init(&params.virtualizer);
  dso_params_init(&params.dso, centres, bands);
  harmonic_bass_params_init(&params.harmonic_bass, state->rate->base_rate);
  channel_equalizer_init(&params.channel_equalizer, centres, bands);
  graphic_equalizer_init(&params.graphic_equalizer, centres, bands);
  bass_enhancer_params_init(&params.bass_enhancer, centres, bands);
  regulator_params_init(&params.regulator, centres, bands);

  // No setter has run yet, and without the flag the commit would return at once and leave the
  // defaults pending.
  state->dirty = true;
  engine_commit_parameters(state);
}

uint32_t served_output_channels(const mivo_vr_init_info_s& info, const mivo_vr_output_mode_s& output) {
  if (is_renderer_mode(output.mode) && !has_binaural_renderer(info)) return 0;
  // The extended bed decides between the two families: it rules out these modes, while the
  // advanced mode below cannot do without it.
  if ((is_speaker_pairs_mode(output.mode) || is_stereo_speakers_mode(output.mode)) && info.extended_bed)
    return 0;
  if (output.mode == MIVO_VR_MODE_ADVANCED_SPEAKERS && !(has_advanced_virtualizer(info) && output.has_matrix))
    return 0;
  // A matrix sets the channel count itself: one with 4 outputs gives 4, whatever the mode's usual
  // count.
  return output.has_matrix ? output.matrix_outputs : mivo_vr_output_channel_count_get(output.mode);
}

void engine_commit_parameters(mivo_vr_state_s* state) {
  if (!std::exchange(state->dirty, false)) return;
  state->params.height_layout.commit();
  // A changed output drops the stored mix rows, so that those of the old output are not used with
  // the new one.
  if (state->params.output.commit()) state->chain.mix_rows = nullptr;
  commit_dynamics(*state);
  commit_spatial(*state);
  if (is_speaker_path(state->info.path_mode)) commit_speaker_path(*state);
}

}  // namespace mivo
