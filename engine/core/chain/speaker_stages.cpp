/*
 * Builds the speaker virtualizers in carved memory and runs the crosstalk stages around the
 * binaural renderer. The front pair is first copied to the block's aside buffer, then split from
 * its centre, and after rendering it goes through the canceller, with the dry copy blended back if
 * steering asks for it. These steps communicate through fixed slots of the aside buffer, and the
 * canceller keeps its state in the modules from block to block until a block without a virtualizer
 * resets it.
 */
#include "engine/core/chain/speaker_stages.h"

#include <utility>

#include "engine/core/chain/advanced_path.h"
#include "engine/spatial/speakers/virtualizer.h"

namespace mivo {

void carve_speaker_virtualizers(Carver& carver, const mivo_vr_init_info_s& info,
                                const mivo_vr_rate_config_s& rate, modules_s& modules) {
  if (!path_has_renderers(info.path_mode)) return;
  // The struct and its working memory are carved separately. The callback has to store the memory
  // pointer first, because virtualizer_init is handed only the struct.
  virtualizer_s* virtualizer = carver.create<virtualizer_s>();
  modules.virtualizer = carver.module(virtualizer_size(), [&](void* memory) {
    virtualizer->memory = memory;
    virtualizer_init(virtualizer, rate.listening_area, rate.base_rate);
    return virtualizer;
  });
  if (has_advanced_virtualizer(info)) carve_advanced_virtualizer(carver, info, rate, modules);
}

size_t speaker_stages_scratch_size(const mivo_vr_init_info_s& info) {
  if (!path_has_renderers(info.path_mode)) return 0;
  // The largest size is enough, not the sum: the stages run in turn, and each starts from the same
  // block.scratch.
  return std::max({virtualizer_scratch_size(), crosstalk_canceller_scratch_size(),
                   has_advanced_virtualizer(info) ? advanced_path_scratch_size() : 0});
}

void keep_dry_copy(block_s& block) {
  for (const uint32_t side : {kLeft, kRight})
    channel_copy(block.aside, kAsideDry + side, block.frame.main, side);
}

crossfade_gains_s steered_crossfade_gains(float share, float dry_level) {
  // The virtualized signal comes out louder than the dry one: -2.5 dB, as the literal that the speakers were
  // tuned with, two units in the last place short of -2.5 / 130.
  constexpr float kVirtualizedLevel = -0.0192307662f;
  // The two weights add up to 1 before the levels apply. For a share of 0.25 the virtualized
  // signal gets about 0.75 * 0.25 = 0.19, and the dry copy 0.75 of its own level. For a share of 1
  // the dry gain is exactly 0.
  return {exp2_scaled(kVirtualizedLevel, kOctavesPerLevelExact) * share,
          exp2_scaled(dry_level - kChainHeadroom, kOctavesPerLevelExact) * (1 - share)};
}

void crossfade_to_dry(block_s& block) {
  // The dry copy went around the dynamics, and so around the system level's cut even where the leveler took
  // it.
  const crossfade_gains_s gains =
      steered_crossfade_gains(block.state.chain.steering.virtualizer, std::min(block.level.system, 0.0f));
  for (const uint32_t side : {kLeft, kRight}) {
    channel_scale(block.frame.main, side, gains.virtualized);
    channel_add_scaled(block.frame.main, side, block.aside, kAsideDry + side, gains.dry);
    // A side that was silent before may now carry dry signal, so its silent bit must not outlive
    // the addition.
    block.frame.silent_mask &= ~channel_bit(side);
  }
}

void split_for_crosstalk(block_s& block) {
  crosstalk_canceller_s* canceller = block.state.modules.virtualizer->canceller;
  const mivo_vr_band_buffer_s centre = band_buffer_view(block.aside, kAsideCentre, 1);
  // The canceller takes its rate and angle here, ahead of the split; cancel_crosstalk configures
  // nothing and relies on this.
  crosstalk_canceller_configure(canceller, block.rate.base_rate, block.params.virtualizer.front_angle.active);
  crosstalk_canceller_split(canceller, block.frame.main, &centre, nullptr);
}

void cancel_crosstalk(block_s& block) {
  // Rendered objects keep their bass, and have no centre set aside.
  const bool has_channels = block.paths.renderer;
  // With a setting of 2 and 5 extracted bins, channels start at bin 5, while objects start at bin
  // 2.
  const uint32_t start_bin = std::max(block.params.virtualizer.start_bin.active,
                                      has_channels ? block.params.bass_extraction.extracted_bins() : 0);
  const mivo_vr_band_buffer_s centre = band_buffer_view(block.aside, kAsideCentre, 1);
  crosstalk_canceller_process(block.state.modules.virtualizer->canceller, block.frame.main,
                              has_channels ? &centre : nullptr, start_bin, block.rate.band_ends,
                              block.scratch);
  block.frame.mark_pair_mixed(kLeft);
  if (block.paths.stereo_speaker_steering) crossfade_to_dry(block);
}

void reset_idle_virtualizers(block_s& block) {
  // One virtualizer object serves both the stereo speakers and the three pairs. A direct change
  // from one of these paths to another does not count as idle, so nothing is reset here.
  const bool active = block.paths.stereo_speakers || block.paths.three_pair || block.paths.advanced;
  const bool was_active = std::exchange(block.state.chain.virtualizer_active, active);
  // Only the step from active to idle gets past this line, so a long idle stretch costs one reset
  // and not one per block.
  if (active || !was_active) return;
  virtualizer_init(block.state.modules.virtualizer, block.rate.listening_area, block.rate.base_rate);
  if (has_advanced_virtualizer(block.state.info)) reset_advanced_virtualizer(block.state.modules);
}

}  // namespace mivo
