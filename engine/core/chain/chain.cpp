/*
 * Takes one block through the whole chain, from the input frame to the finished outputs. The entry
 * point carves the block's records from the front of the scratch memory, fixes the paths and
 * levels, and gathers them with the state and the frame in one record that the stages pass along.
 * The stages work on that shared frame in place, so their order is part of the result. The
 * steering values live in the state and go back to the caller as fixed-point numbers. The size
 * function must describe the same scratch layout as the entry point uses.
 */
#include "engine/core/chain/chain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/chain/advanced_path.h"
#include "engine/core/chain/block.h"
#include "engine/core/chain/dynamics_stage.h"
#include "engine/core/chain/extension_stages.h"
#include "engine/core/chain/output_stages.h"
#include "engine/core/chain/renderer_path.h"
#include "engine/core/chain/speaker_stages.h"
#include "engine/core/chain/three_pair_path.h"
#include "engine/core/chain/upmix_stage.h"
#include "engine/core/mixing/lfe.h"
#include "engine/dynamics/classifier/content_classifier.h"

namespace mivo {
namespace {

// The scratch records that last for a whole block.
struct BlockRecords {
  mivo_vr_band_levels_s band_levels;
  mivo_vr_band_gains_s band_gains;
  mivo_vr_band_buffer_s aside;
};

BlockRecords carve_block_records(Carver& carver, const mivo_vr_rate_config_s& rate) {
  BlockRecords records = {
      .band_levels = float_matrix_carve(carver, kMaxBedChannels, kMaxBands),
      .band_gains = float_matrix_carve(carver, kMaxBedChannels, kMaxBands),
      .aside = band_buffer_carve(carver, kAsideChannels, kSlots, kBins),
  };
  // Room is carved for 20 bands whatever the rate, and only the visible width is narrowed: at 32
  // kHz, 19 columns of the 20.
  records.band_levels.columns = records.band_gains.columns = rate.band_count;
  return records;
}

block_paths_s choose_paths(const mivo_vr_state_s& state, uint32_t channels) {
  const mivo_vr_output_mode_s& output = state.params.output.active;
  const bool has_objects = state.call.object_metadata != nullptr;

  block_paths_s paths{};
  // Set before the early return, so mono input keeps its channel map though it takes no other
  // path.
  paths.map_mode = state.call.channel_map_count > 0 ? state.params.channel_map_mode.active : 0;
  if (channels < 2) return paths;

  // At most one of these two is set: objects that come with metadata have been rendered already,
  // and must not pass through the binaural renderer again.
  paths.renderer = is_renderer_mode(output.mode) && !has_objects;
  paths.object_render = is_renderer_mode(output.mode) && has_objects;
  paths.stereo_speakers = is_stereo_speakers_mode(output.mode);
  paths.three_pair = is_speaker_pairs_mode(output.mode);
  paths.advanced = output.mode == MIVO_VR_MODE_ADVANCED_SPEAKERS;

  const bool has_steering = state.call.caller_steers || has_classifier(state.info);
  // Steering needs a source, either the caller or a classifier, as well as the setting and stereo
  // input.
  if (has_steering && state.params.steering.virtualizer.active && channels == 2) {
    paths.stereo_speaker_steering = paths.stereo_speakers && paths.renderer;
    paths.three_pair_steering = paths.three_pair && output.matrix_outputs == 2;
    paths.advanced_steering = paths.advanced && output.matrix_outputs == 2;
  }
  return paths;
}

block_levels_s sum_levels(const engine_params_s& params) {
  constexpr float kMostBoost = level_from_db(12);
  const float volmax = params.leveler.enable.active ? params.gains.volmax_boost.active : 0;
  // With the leveler on, 9 dB of volmax and 6 dB of calibration make 15 dB and are held to 12; a
  // system gain of -20 dB then gives -8 dB in all. With the leveler off, volmax counts as 0.
  const float boost = std::min(params.gains.calibration_boost.active + volmax, kMostBoost);
  const float system = std::clamp(params.gains.system_gain.active + boost, kSilentLevel, kMostSystemLevel);
  return {volmax, boost, system, system};
}

// The binaural renderer treats the LFE in its own way.
void limit_lfe_band(block_s& block) {
  mivo_vr_band_frame_s& frame = block.frame;
  // The channel count is tested first, so the silent flag is asked for only when the frame has an
  // LFE.
  if (frame.main.channels <= kLfe || frame.is_silent(kLfe) || block.paths.renderer) return;
  frame_lfe_band_limit(&frame.main, kLfe, block.rate.lfe_weights);
  if (frame.upper) channel_zero(*frame.upper, kLfe);
}

void classify_content(block_s& block) {
  mivo_vr_state_s& state = block.state;
  // When the caller steers, the values in the state are left as they are, and the chain works with
  // those.
  if (!state.modules.classifier || state.call.caller_steers) return;
  content_classifier_process(state.modules.classifier, &block.frame.main, &state.chain.steering,
                             block.scratch);
}

void extract_bass(block_s& block) {
  const bass_extraction_s& extraction = block.params.bass_extraction;
  if (!extraction.enable.active || block.paths.object_render) return;
  bass_extraction_stage(&block.frame, extraction.weights.data());
}

mivo_vr_content_steering_s export_steering(const content_steering_values& values) {
  const auto word = [](float value) {
    // 1.0 would become 2^31, one more than an int32 holds, so it is pinned to the maximum; -1.0
    // becomes -2^31, which fits, and 0.5 becomes 2^30.
    return value >= 1 ? INT32_MAX : static_cast<int32_t>(std::rint(std::max(value, -1.0f) * 0x1p31f));
  };
  return {word(values.volume_leveler), word(values.ieq), word(values.dialog_enhancer),
          word(values.surround_compressor), word(values.virtualizer)};
}

void virtualize(block_s& block) {
  const block_paths_s& paths = block.paths;
  if (paths.renderer) {
    prepare_renderer_bed(block);
    if (paths.stereo_speakers) split_for_crosstalk(block);
    render_bed(block);
  }
  release_idle_renderer(block);
  // This depends on the output mode alone, so it also runs for objects that were rendered before
  // the chain, when the renderer branch above is skipped.
  if (paths.stereo_speakers) cancel_crosstalk(block);
  if (paths.advanced) render_advanced_bed(block);
  if (paths.three_pair) virtualize_three_pairs(block);
  reset_idle_virtualizers(block);
}

void run_stages(block_s& block, mivo_vr_float_matrix_s* staging) {
  // The advanced path may hold the copy back, into a block in which the steering has begun.
  if (block.paths.stereo_speaker_steering || block.paths.advanced) keep_dry_copy(block);
  // The classifier comes after the LFE limit but before bass extraction and the upmix, so it
  // judges the content before those two change it.
  limit_lfe_band(block);
  classify_content(block);
  extract_bass(block);
  extract_extension_bass(block);
  upmix_stage(block);
  add_extension_bed(block);

  apply_dynamics(block);

  virtualize(block);
  redirect_untouched_bass(block);

  fit_output_layout(block);
  add_harmonic_bass(block);
  delay_extension(block);
  // The headroom is only known here, and is carried past the matrix to finish_block, which takes
  // it as an argument.
  const float equalizer_headroom = equalize_bins(block);
  add_stereo_extension(block);
  mix_outputs(block);
  // This must follow mix_outputs, since it works on the device's speaker channels that the matrix
  // produces.
  if (block.paths.advanced) close_advanced_path(block);
  add_multichannel_extension(block);
  finish_block(block, staging, equalizer_headroom);
}

}  // namespace

size_t chain_scratch_size(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate) {
  // Stages share the memory behind the records one at a time, so the largest need is enough. A
  // stage that needs more than those listed must be added here, or it would run past the end of
  // the caller's block.
  const size_t largest_stage = std::max({
      upmix_scratch_size(rate),
      dynamics_stage_scratch_size(),
      renderer_path_scratch_size(info),
      speaker_stages_scratch_size(info),
      has_classifier(info) ? content_classifier_core_scratch_size() : 0,
      output_stages_scratch_size(info, rate),
  });
  return carved_size(carve_block_records, rate) + largest_stage;
}

mivo_vr_content_steering_s engine_process_block(mivo_vr_state_s* state, mivo_vr_float_matrix_s* staging,
                                                mivo_vr_band_frame_s* frame, mivo_vr_band_frame_s* extension,
                                                void* scratch) {
  Carver carver(scratch);
  const BlockRecords records = carve_block_records(carver, *state->rate);
  const uint32_t mode = state->params.output.active.mode;
  // The channel count and the paths are taken from the frame before any stage runs, because stages
  // such as the advanced path change its layout. The scratch pointer starts right behind the
  // records, so they must have been carved by now.
  block_s block = {
      .state = *state,
      .params = state->params,
      .rate = *state->rate,
      .frame = *frame,
      .extension = *extension,
      .mode = mode,
      .input_channels = frame->main.channels,
      .mode_channels = mivo_vr_output_channel_count_get(mode),
      .paths = choose_paths(*state, frame->main.channels),
      .level = sum_levels(state->params),
      .band_levels = records.band_levels,
      .band_gains = records.band_gains,
      .aside = records.aside,
      .display_gains = {},
      .display_levels = {},
      .scratch = carver.rest(),
  };
  run_stages(block, staging);
  // Read after the stages, so the result includes what the classifier found in this very block.
  return export_steering(state->chain.steering);
}

}  // namespace mivo
