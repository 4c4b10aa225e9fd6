/*
 * Renders the twelve-channel bed through the advanced virtualizer and finishes the device's
 * outputs after the custom matrix. The work is in two halves: the first parks the centre and the
 * LFE in the block's aside rows, and the second brings them back once the speaker pairs have been
 * processed. Between the two halves the aside rows must not be reused. The modules are carved
 * once, and keep their state from block to block.
 */
#include "engine/core/chain/advanced_path.h"

#include <utility>

#include "engine/core/base/band_gains.h"
#include "engine/core/chain/speaker_stages.h"
#include "engine/core/mixing/frame_layout.h"
#include "engine/spatial/harmonic_bass/block_delay.h"
#include "engine/spatial/speakers/advanced_virtualizer.h"
#include "engine/spatial/speakers/dynamic_speaker_optimization.h"
#include "engine/spatial/speakers/virtualizer.h"

namespace mivo {
namespace {

// Only a device with two outputs or more has a first pair, and only one with exactly four a second.
void dso_stage(block_s& block) {
  constexpr float kMetresPerMillimetre = 0.001f;
  const dso_params_s& params = block.params.dso;
  dso_geometry_s geometry = {.interval = 0,
                             .distance = static_cast<uint32_t>(params.listener_distance),
                             .start_bin = std::max(block.params.virtualizer.start_bin.active,
                                                   block.params.bass_extraction.extracted_bins())};
  if (const int32_t* angles = block.state.call.head_angles)
    std::copy_n(angles, geometry.orientation.size(), geometry.orientation.begin());

  const uint32_t outputs = block.frame.main.channels;
  const uint32_t pairs = outputs == 4 ? 2 : outputs >= 2 ? 1 : 0;
  for (uint32_t pair = 0; pair < pairs; ++pair) {
    geometry.interval = static_cast<float>(params.speaker_intervals.active[pair]) * kMetresPerMillimetre;
    dynamic_speaker_optimization_pair_process(block.state.modules.dso, pair,
                                              band_buffer_view(block.frame.main, 2 * pair, 2), {}, geometry,
                                              params.follows_distance, block.rate.band_ends, block.scratch);
    block.frame.mark_pair_mixed(2 * pair);
  }
}

// With the gains that the custom matrix has for them.
void mix_in_centre_and_lfe(block_s& block) {
  const auto& matrix = block.params.output.active.matrix;
  for (uint32_t output = 0; output < block.frame.main.channels; ++output) {
    for (const auto& [channel, aside] : {std::pair{kCentre, kAsideCentre}, {kLfe, kAsideLfe}}) {
      // The matrix has one row of twelve gains per output: output 1 takes its LFE gain from index
      // 1 * 12 + 3 = 15.
      const float gain = matrix[output * kMaxBedChannels + channel];
      if (gain == 0) continue;
      channel_add_scaled(block.frame.main, output, block.aside, aside, gain);
      // The output now carries signal, so its silent flag must go; a zero gain leaves both the
      // samples and the flag alone.
      block.frame.silent_mask &= ~channel_bit(output);
    }
  }
}

}  // namespace

void carve_advanced_virtualizer(Carver& carver, const mivo_vr_init_info_s& info,
                                const mivo_vr_rate_config_s& rate, modules_s& modules) {
  const renderer_tuning_pair_s tuning = {info.delay_bank_tuning, info.source_renderer_tuning};
  // On the counting pass the carver only adds up the bytes: the init callback does not run and the
  // pointer stays null. Both passes must take the same regions in the same order.
  modules.advanced_virtualizer = carver.module(advanced_virtualizer_size(tuning), [&](void* memory) {
    return advanced_virtualizer_init(tuning, memory);
  });
  modules.dso = carver.module(dynamic_speaker_optimization_size(), [&](void* memory) {
    PerBand<int32_t> even{}, odd{};
    dynamic_speaker_optimization_default_curves(rate.band_centres, rate.band_count, even.data(), odd.data());
    return dynamic_speaker_optimization_init(rate.base_rate, kDefaultListenerDistance, rate.dso_loudness,
                                             {even.data(), odd.data()}, memory);
  });
  // The delay exists only with harmonic bass, so its users test the pointer first.
  if (info.harmonic_bass_on) modules.aside_delay = block_delay_carve(carver, kAsideChannels, kBins);
}

size_t advanced_path_scratch_size() {
  // The larger of the two is enough, because the renderer and the speaker optimisation run one
  // after the other on the same scratch.
  return std::max(renderer_stage_scratch_size(), dynamic_speaker_optimization_scratch_size());
}

void reset_advanced_virtualizer(const modules_s& modules) {
  advanced_virtualizer_reset(modules.advanced_virtualizer);
  dynamic_speaker_optimization_reset(modules.dso);
  if (modules.aside_delay) block_delay_clear(*modules.aside_delay, 0, kAsideChannels - 1);
}

void render_advanced_bed(block_s& block) {
  const mivo_vr_state_s& state = block.state;
  mivo_vr_band_frame_s& frame = block.frame;
  frame_layout_to_twelve(&frame);
  // Both are views into the aside rows, not buffers of their own, so what the split writes here is
  // still there for close_advanced_path after the matrix.
  mivo_vr_band_buffer_s centre = band_buffer_view(block.aside, kAsideCentre, 1);
  mivo_vr_band_buffer_s lfe = band_buffer_view(block.aside, kAsideLfe, 1);
  crosstalk_canceller_split(state.modules.virtualizer->canceller, frame.main, &centre, &lfe);

  const rendering_config_s& config = block.params.virtualizer.rendering.active;
  // Reading the flag also clears it, so one change of configuration leads to one reconfiguration.
  if (std::exchange(block.params.virtualizer.rendering_changed, false))
    advanced_virtualizer_configure(state.modules.advanced_virtualizer, config);
  std::array<render_element_s, kMaxBedChannels> elements{};
  element_positions_update(elements.data(), frame.main.channels, frame.height_flag, config);
  renderer_stage(state.modules.advanced_virtualizer, frame, elements.data(), block.scratch);

  if (!state.call.object_metadata) return;
  // The centre and the LFE have left the frame by now, so they need the same trim to stay in
  // balance with the bed.
  for (mivo_vr_band_buffer_s* buffer : {&frame.main, &centre, &lfe}) frame_trim_gain(buffer, state.call.trim);
}

void close_advanced_path(block_s& block) {
  // The exchange comes first, so that the centre, the LFE and the dry copy used below are all the
  // delayed ones. The centre and the LFE are added after the speaker optimisation to stay out of
  // its crosstalk cancellation, and the dry crossfade comes last, to act on the complete output.
  if (block_delay_s* delay = block.state.modules.aside_delay) block_delay_exchange(*delay, block.aside);
  dso_stage(block);
  mix_in_centre_and_lfe(block);
  if (block.paths.advanced_steering) crossfade_to_dry(block);
}

}  // namespace mivo
