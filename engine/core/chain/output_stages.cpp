/*
 * Turns the processed frame into the channels of the output mode and then into samples. The stages
 * change the frame in place and keep its silent mask true, because the cached mix matrix is built
 * from it. The headroom that equalize_bins returns must reach finish_block, which passes it on to
 * the synthesis. The path mode then decides between the speaker chain and the plain output stage,
 * and the meter reads the display rows last.
 */
#include "engine/core/chain/output_stages.h"

#include <algorithm>

#include "engine/core/mixing/frame_layout.h"
#include "engine/core/output/output_stage.h"
#include "engine/core/output/speaker_output.h"
#include "engine/dynamics/band_level_meter.h"
#include "engine/spatial/harmonic_bass/harmonic_bass.h"

namespace mivo {
namespace {

void fold_to_mode(block_s& block) {
  mivo_vr_band_frame_s& frame = block.frame;
  const uint32_t channels = frame.main.channels;
  const auto fold = [&](uint32_t outputs, downmix_type_e type) {
    frame_downmix(&frame, outputs, type, block.state.call.downmix_levels);
  };

  // A mode with fewer channels than the frame needs a fold; a frame that is too small is left for
  // fit_output_layout to pad.
  if (channels > block.mode_channels) {
    const bool encodes =
        block.mode == MIVO_VR_MODE_STEREO_MATRIX_ENCODED || block.mode == MIVO_VR_MODE_5_1_MATRIX_ENCODED;
    const bool has_heights = block.mode == MIVO_VR_MODE_5_1_2 || block.mode == MIVO_VR_MODE_7_1_2;
    fold(block.mode_channels, encodes       ? kDownmixMatrixEncoded
                              : has_heights ? kDownmixKeepHeights
                                            : kDownmixPlain);
  } else if (channels == 8) {
    // The last pair of these two modes must not be mistaken for the other's.
    if (block.mode == MIVO_VR_MODE_5_1_2 && !frame.height_flag) fold(6, kDownmixPlain);
    // Eight channels can be 7.1 or 5.1.2, and only the height flag tells them apart. For 5.1.2 a
    // frame without heights is folded to six and padded again later; for 7.1 the count stays at
    // eight and the heights are folded in.
    if (block.mode == MIVO_VR_MODE_7_1 && frame.height_flag) fold(8, kDownmixPlain);
  }
}

void spread_mono(mivo_vr_band_frame_s& frame) {
  for_each_buffer(frame, [](auto& buffer) {
    // A frame that already has more than two channels keeps them.
    buffer.channels = std::max(buffer.channels, 2u);
    mono_to_stereo(&buffer);
  });
  // The right channel now carries the copy and would be dropped by later stages if it still
  // counted as silent.
  frame.silent_mask &= ~channel_bit(kRight);
}

// Returns null for no filter, one of the rate's curves, or the caller's own buffer, which must
// therefore live as long as the result is used.
const float* height_curve(const block_s& block, PerBin<float>& blended) {
  const uint32_t channels = block.frame.main.channels;
  const uint32_t filter = block.params.height_filter.active;
  if (filter == kHeightFilterOff || !(channels == 10 || (channels == 8 && block.frame.height_flag)))
    return nullptr;

  const float* curve =
      filter == kHeightFilterMild ? block.rate.height_curve_mild : block.rate.height_curve_strong;
  if (!block.paths.three_pair_steering) return curve;

  // The cue fades with the virtualizer.
  const float steering = block.state.chain.steering.virtualizer;
  // Squaring makes the cue fade faster than the virtualizer. At a steering of 0.5 the share is
  // 0.25, so a curve value of 0.4 becomes 0.4 * 0.25 + 0.75 = 0.85; at zero every bin is 1.
  const float share = steering * steering;
  for (uint32_t bin = 0; bin < kBinStride; ++bin) blended[bin] = curve[bin] * share + (1 - share);
  return blended.data();
}

const mix_matrix_rows_s* current_mix_rows(const block_s& block) {
  chain_memory_s& memory = block.state.chain;
  // Only the silent mask is compared, so whoever changes the matrix or the mode must also set the
  // rows to null. Rebuilding reuses the same memory and ends the life of the previous rows.
  if (memory.mix_rows && memory.mix_rows_silent_mask == block.frame.silent_mask) return memory.mix_rows;

  const mivo_vr_output_mode_s& output = block.params.output.active;
  auto matrix = output.matrix;
  for (uint32_t entry = 0; entry < output.matrix_outputs * block.mode_channels; ++entry) {
    // The matrix is stored output by output. With six mode channels, entry 8 is output 1 fed by
    // input 2. Zeroing works on a copy, so the coefficients return when the channel sounds again.
    if (block.frame.is_silent(entry % block.mode_channels)) matrix[entry] = 0;
  }
  memory.mix_rows_silent_mask = block.frame.silent_mask;
  memory.mix_rows = mix_matrix_build(block.mode_channels, output.matrix_outputs, matrix.data(),
                                     block.state.modules.mix_matrix_memory);
  return memory.mix_rows;
}

// The level of the frame as the speaker output chain receives it.
constexpr float kChainLevel = kBlockLevelOffset - kChainHeadroom;

speaker_chain_distance_s speaker_chain_distance(const block_s& block) {
  // The setting counts in eighths: an amount of 4 is passed on as 0.5.
  constexpr float kFullAmount = 8;
  const dso_params_s& params = block.params.dso;
  return {block.paths.advanced ? block.state.modules.dso : nullptr,
          {params.follows_distance, static_cast<uint32_t>(params.listener_distance),
           static_cast<float>(params.amount.active) / kFullAmount},
          params.curves.reference_level,
          {params.curves.curve_a.data(), params.curves.curve_b.data()}};
}

// The optional gain tables are null when their feature is off. All pointers lead into the block's
// parameters and modules, so the inputs are valid for this block only.
speaker_chain_inputs_s speaker_chain_inputs(const block_s& block, float output_gain) {
  // On the chain's scale 1 stands for 130 dB, and 0.2466 * 130 is 32.06.
  constexpr float kLimiterGain = 0.246629223f;  // 32.06 dB
  const engine_params_s& params = block.params;
  const regulator_params_s& regulator = params.regulator;
  const audio_optimizer_s* optimizer = block.state.modules.audio_optimizer;
  const float postgain = params.gains.postgain.active;
  return {
      .regulator = {.low_thresholds = regulator.low_thresholds.levels.data(),
                    .high_thresholds = regulator.high_thresholds.levels.data(),
                    .isolated = regulator.isolated.active.data(),
                    .overdrive = regulator.overdrive.active,
                    .relaxation = regulator.relaxation.active,
                    .timbre_preservation = regulator.timbre_preservation.active,
                    .postgain = postgain,
                    .reference_level = kLimiterGain,
                    .output_gain = output_gain - (kChainLevel + kLimiterGain)},
      .distance = speaker_chain_distance(block),
      .postgain = postgain,
      .chain_level = kChainLevel,
      .optimizer_gains =
          audio_optimizer_is_enabled(optimizer) ? audio_optimizer_channel_gains_get(optimizer) : nullptr,
      .graphic_equalizer_gains =
          params.graphic_equalizer.enable.active ? params.graphic_equalizer.gains.levels.data() : nullptr,
      .bass_enhancer_gains = params.bass_enhancer.enable.active ? params.bass_enhancer.gains.data() : nullptr,
  };
}

// The meter shows the gains and levels of the output, less the calibration boost.
void offset_display(block_s& block) {
  constexpr float kFullScaleReading = level_from_db(36);
  // With a boost of 5 dB and a volmax of 2 dB the calibration is 3 dB, so a system level of -10 dB
  // adds -13 dB to the displayed gains.
  const float calibration = block.level.boost - block.level.volmax;
  const int32_t gain = db16_from_level(block.level.system - calibration);
  const float level = block.level.output_gain() + kFullScaleReading - (calibration + kChainLevel);
  for (uint32_t band = 0; band < block.rate.band_count; ++band) {
    block.display_gains[band] += gain;
    block.display_levels[band] += level;
  }
}

void run_speaker_chain(block_s& block, mivo_vr_float_matrix_s* staging, float output_gain,
                       float equalizer_headroom) {
  mivo_vr_state_s& state = block.state;
  const regulator_params_s& regulator = block.params.regulator;
  const speaker_chain_inputs_s inputs = speaker_chain_inputs(block, output_gain);
  // Has to come before the speaker chain, which receives the same display rows.
  offset_display(block);

  // Starts at zero, so bands that the regulator does not write are published as zero and not as
  // leftovers.
  regulator_readings_s readings{};
  speaker_chain_process(state.modules.speaker_output, &inputs, speaker_chain_rate(block.rate),
                        &state.front_end.filterbank, &block.frame, &block.band_levels, &block.band_gains,
                        staging, {block.display_levels.data(), block.display_gains.data()},
                        {regulator.enable.active, regulator.speaker_distortion_enable.active, &readings},
                        block.scratch, output_gain, equalizer_headroom);
  for (uint32_t band = 0; band < block.rate.band_count; ++band) {
    state.regulator_results.gains[band].set(readings.gains[band]);
    state.regulator_results.levels[band].set(readings.levels[band]);
  }
}

}  // namespace

size_t output_stages_scratch_size(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate) {
  const uint32_t length = rate.block_length;
  // The stages run one after the other in the same scratch memory, so the largest need is enough
  // for all.
  return std::max({info.harmonic_bass_on ? harmonic_bass_scratch_size() : 0,
                   mix_matrix_scratch_size(kMaxBedChannels, kMaxOutputChannels, block_bin_stride(length)),
                   is_speaker_path(info.path_mode) ? speaker_output_scratch_size(length)
                                                   : output_stage_scratch_size(length)});
}

void fit_output_layout(block_s& block) {
  mivo_vr_band_frame_s& frame = block.frame;
  // Before the fold, which would leave a mono frame that bass extraction has widened on the left alone.
  if (frame_is_mono(frame) && std::max(frame.main.channels, block.mode_channels) > 1) spread_mono(frame);
  // A virtualized frame is already made for its outputs and must not be folded again.
  if (!block.paths.is_virtualized()) fold_to_mode(block);

  const uint32_t channels = frame.main.channels;
  // Both cases lack one pair that belongs in the middle of the layout, so the channels have to be
  // moved; padding alone would add silence at the end.
  if ((block.mode == MIVO_VR_MODE_7_1 && channels == 6) ||
      (block.mode == MIVO_VR_MODE_7_1_2 && channels == 8 && frame.height_flag)) {
    frame_layout_for_output(&frame, block.mode_channels);
  }
  frame_pad(&frame, block.mode_channels);
}

// Runs on every block once the generator exists, to keep the main frame level with the extension,
// which delay_extension holds back.
void add_harmonic_bass(block_s& block) {
  if (harmonic_bass_s* bass = block.state.modules.harmonic_bass)
    harmonic_bass_process(bass, &block.params.harmonic_bass, &block.frame, block.scratch);
}

float equalize_bins(block_s& block) {
  const channel_equalizer_s& equalizer = block.params.channel_equalizer;
  // Lives here because height_curve may return a pointer into it.
  PerBin<float> blended;
  // Floats hold the curves' 30 dB without being scaled down.
  return bin_equalizer_apply(&block.frame, height_curve(block, blended),
                             equalizer.enable.active ? &equalizer.curves : nullptr, 0);
}

void mix_outputs(block_s& block) {
  constexpr float kLfeLineGain = 0.316227764f;  // -10 dB
  mivo_vr_band_frame_s& frame = block.frame;
  if (block.params.output.active.has_matrix) {
    // Fetched once, before the loop: applying the matrix replaces the silent mask with that of the
    // outputs, which would be the wrong key for the cache.
    const mix_matrix_rows_s* rows = current_mix_rows(block);
    for_each_buffer(
        frame, [&](auto& buffer) { frame.silent_mask = mix_matrix_apply(&buffer, rows, block.scratch); });
  } else if (frame.main.channels > kLfe && !frame.is_silent(kLfe)) {
    // The factor is 10^(-10/20). With a custom matrix this is left out, and the LFE level is up to
    // the coefficients.
    channel_scale(frame.main, kLfe, kLfeLineGain);
  }
}

void finish_block(block_s& block, mivo_vr_float_matrix_s* staging, float equalizer_headroom) {
  mivo_vr_state_s& state = block.state;
  // The cap holds for the sound only; offset_display works from the uncapped gain.
  const float output_gain = std::min(block.level.output_gain(), kMostSystemLevel);
  if (is_speaker_path(state.info.path_mode)) {
    run_speaker_chain(block, staging, output_gain, equalizer_headroom);
  } else {
    // The plain output stage takes headroom and output gain as one sum, whereas the speaker chain
    // needs them apart.
    output_stage_process(state.modules.output_stage, &state.front_end.filterbank, &block.frame, staging,
                         block.scratch, equalizer_headroom + output_gain);
  }
  band_level_meter_process(state.modules.meter, block.rate.band_count, block.display_gains.data(),
                           block.display_levels.data());
}

}  // namespace mivo
