/*
 * Decides for each block whether the channels get band-by-band gains or one flat gain. On the band
 * path one Grouping, made up front, serves both the measurement and the gains. The modules in
 * between share the block's level and gain tables, and a stereo pair is mid and side for just that
 * stretch. The leveler comes last, and the level offset it returns is kept in the chain's memory,
 * where the surround compressor and the dialog enhancer read it on the next block. An extension
 * mapped with the dynamics is measured and scaled along with the frame.
 */
#include "engine/core/chain/dynamics_stage.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/base/band_gains.h"
#include "engine/core/mixing/frame_layout.h"
#include "engine/dynamics/dialog_enhancer/dialog_enhancer.h"
#include "engine/dynamics/leveler/volume_leveler.h"
#include "engine/dynamics/surround_compressor.h"

namespace mivo {
namespace {

// Each channel's group. The first is where dialog is expected, the third holds the surrounds and heights.
using GroupMap = std::array<uint32_t, kMaxBedChannels>;
// Lies past the last valid group index, so the test against the group count in apply_group_gains
// leaves such a channel alone.
constexpr uint32_t kNoGroup = kMaxChannelGroups;

// Index 2 alone forms group 0; the fronts and index 3 share group 1, and everything from index 4
// on is group 2.
constexpr GroupMap kFrontGroups = {1, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2};
// Stereo is grouped as its mid and its side signal.
constexpr GroupMap kStereoGroups = {0, 1, kNoGroup, 0, kNoGroup, kNoGroup};
// The dialog enhancer does not run on object renders, so group 0 need not single out a dialog
// channel here.
constexpr GroupMap kRenderedObjectGroups = {0, 0, 1, 1, 0, 1, 2, 2, 2, 2, 2, 2};

// Null means that the dynamics leave the extension alone. Rotation, measurement and both ways of
// applying gain ask here, so they agree on whether it takes part within a block.
mivo_vr_band_buffer_s* accompanying_buffer(const block_s& block) {
  return block.paths.map_mode == kMapWithDynamics && block.extension.main.channels >= 2
             ? &block.extension.main
             : nullptr;
}

// Made once per block. The same value must serve measuring and applying, or gains would land on
// channels they were not measured from.
struct Grouping {
  GroupMap map;
  // One more than the highest group in use. It starts at 1, so a frame of silence still has a row.
  uint32_t count = 1;
  bool mid_side;
};

Grouping group_channels(const block_s& block) {
  const bool mid_side = !block.paths.object_render && frame_is_stereo(block.frame);
  Grouping grouping{.map = block.paths.object_render ? kRenderedObjectGroups
                           : mid_side                ? kStereoGroups
                                                     : kFrontGroups,
                    .mid_side = mid_side};

  // A silent front channel still needs its gain when the side signal or the extension takes its place.
  const bool fronts_sound = mid_side || accompanying_buffer(block);
  // Silence shrinks the count: six sounding channels give three groups, but with indices 4 and 5
  // silent the highest group left is 1 and the count is 2.
  for (uint32_t channel = 0; channel < block.frame.main.channels; ++channel) {
    uint32_t& group = grouping.map[channel];
    if (block.frame.is_silent(channel) && !(fronts_sound && channel <= kRight)) group = kNoGroup;
    if (group != kNoGroup) grouping.count = std::max(grouping.count, group + 1);
  }
  return grouping;
}

// Runs once before the measurement and once after the gains, so the second call has to bring left
// and right back.
void rotate_front_pair(block_s& block) {
  for_each_buffer(block.frame, [](auto& buffer) { frame_pair_rotate(&buffer); });
  if (auto* extension = accompanying_buffer(block)) frame_pair_rotate(extension);
}

// Levels and gains are read row by row together, so their row counts change as one.
void set_group_count(block_s& block, uint32_t groups) {
  block.band_levels.rows = block.band_gains.rows = groups;
}

// The levels are those before the pregain, as far as 36 dB of it.
void measure_groups(block_s& block, const Grouping& grouping) {
  constexpr float kLowestPregain = level_from_db(-36);
  // A pregain of -50 dB is thus measured as if it were -36 dB, which keeps the offset from growing
  // without limit as the volume goes down.
  const float level = std::max(block.params.gains.pregain.active, kLowestPregain) + kBlockLevelOffset;
  // The modules want two groups at least. One without channels measures as silence.
  set_group_count(block, std::max(grouping.count, 2u));
  band_analysis(&block.frame.main, accompanying_buffer(block), block.rate.band_ends, grouping.map.data(),
                &block.band_levels, &block.band_gains, level, block.rate.band_level_offset);
}

// The module exists on paths with renderers only, and a frame of two channels has no surrounds to
// compress. apply_dynamics asks the same question to choose its branch.
bool runs_surround_compressor(const block_s& block) {
  return block.state.modules.surround_compressor && block.paths.three_pair && block.frame.main.channels > 2;
}

void compress_surrounds(block_s& block) {
  const mivo_vr_state_s& state = block.state;
  // The steering value takes boost away: at 0.25 the boost is multiplied by 0.75, and at 1 nothing
  // is left. With steering off the full boost holds.
  const float steered =
      block.params.steering.surround_compressor.active ? 1 - state.chain.steering.surround_compressor : 1;
  surround_compressor_process(state.modules.surround_compressor, &block.band_levels, &block.band_gains,
                              block.display_gains.data(), state.chain.leveler.level_offset,
                              block.params.surround_boost.active * steered);
}

void enhance_dialog(block_s& block) {
  const mivo_vr_state_s& state = block.state;
  const dialog_enhancer_params_s& params = block.params.dialog_enhancer;
  // The level offset is the one from the previous block, as the leveler has yet to run in this
  // one, or zero if the leveler is idle.
  dialog_enhancer_settings_s settings{.amount = static_cast<uint32_t>(params.amount.active),
                                      .ducking = params.ducking.active,
                                      .steering = std::nullopt,
                                      .level_offset = state.chain.leveler.level_offset};
  // With steering switched off the field stays empty, which the enhancer can tell apart from a
  // steering of zero.
  if (block.params.steering.dialog_enhancer.active) settings.steering = state.chain.steering.dialog_enhancer;
  dialog_enhancer_process(state.modules.dialog_enhancer, settings, &block.band_levels, &block.band_gains,
                          block.display_gains.data());
}

// Leveling, the modeler and the intelligent equalizer live in one module, so any one of them keeps
// it running. leveler_settings then turns off the parts that are not wanted.
bool runs_leveler(const leveler_params_s& params) {
  return params.enable.active || params.modeler_enable.active || params.ieq_enable.active;
}

// The leveler starts afresh when the groups change their meaning, and when it has been idle.
void update_leveler_life(block_s& block) {
  leveler_params_s& params = block.params.leveler;
  leveler_memory_s& memory = block.state.chain.leveler;
  const uint32_t groups = block.frame.main.channels > 2 ? 3 : 2;
  // Going from six channels to two changes the count from 3 to 2 and rebuilds the leveler; going
  // from six to eight keeps it at 3 and preserves its history.
  if (std::exchange(memory.groups, groups) != groups) {
    volume_leveler_s*& leveler = block.state.modules.volume_leveler;
    // The module is built anew in the memory it already holds, so nothing is allocated while audio
    // runs.
    leveler = volume_leveler_init(block.rate.leveler_tables, leveler);
    // The rebuilt leveler knows nothing of the equalizer target, so that has to be marked as new
    // along with the reset.
    params.needs_reset = params.ieq_changed = true;
  }
  if (!runs_leveler(params)) {
    // Set on every idle block, so the first active one finds it whatever the length of the pause.
    // The offset goes to zero because the other two modules keep reading it.
    params.needs_reset = true;
    memory.level_offset = 0;
  }
}

// `metadata` is null without DRC metadata. A target above the input's is left to the chain's residual.
volume_leveler_settings_s leveler_settings(const block_s& block, const leveler_metadata_profile_s* metadata,
                                           float in_target) {
  constexpr float kMostVolume = level_from_db(30);
  const leveler_params_s& params = block.params.leveler;
  const gain_params_s& gains = block.params.gains;
  const steering_params_s& steers = block.params.steering;
  const content_steering_values& steering = block.state.chain.steering;
  const bool on = params.enable.active;
  // The system level is split so that it counts once: its positive part goes in here and its
  // negative part into system_gain below. At +6 dB this gets 6 and system_gain 0; at -10 dB this
  // gets 0 and system_gain -10. The 30 dB cap comes before the modeler calibration, which can
  // still raise the sum above it.
  const float volume_elsewhere =
      std::max(block.level.system, 0.0f) + (gains.pregain.active + gains.postgain.active);
  // Metadata replaces the leveling curve, brings its own times and turns DRC on whatever the
  // switch says; its compression curve still needs leveling to be enabled. With leveling off the
  // first leveling curve is used and there is no compression curve. The result points into the
  // metadata profile and the block's state, so it must not outlive either.
  return {
      .leveling_curve = metadata ? nullptr : &kLevelingCurves[on ? params.amount.active : 0],
      .compression_curve = !on        ? nullptr
                           : metadata ? &metadata->curve
                                      : &kCompressionCurves[params.amount.active],
      .times = metadata ? &metadata->times : nullptr,
      .drc_enable = params.drc_enable.active || metadata,
      .lowest_gain = params.range,
      .steering = steers.volume_leveler.active ? steering.volume_leveler : 1,
      .in_target = in_target,
      .out_target = std::min(gains.leveler_out_target.active, in_target),
      .reset = params.needs_reset,
      .system_gain = std::min(block.level.system, 0.0f),
      .modeler_enable = params.modeler_enable.active,
      .modeler_offset = std::min(volume_elsewhere, kMostVolume) + gains.modeler_calibration.active,
      .ieq = {.enable = params.ieq_enable.active,
              .target = block.state.modules.ieq_target,
              .target_is_new = params.ieq_changed,
              .amount = params.ieq_amount.active,
              .steering = steers.ieq.active ? steering.ieq : 1},
  };
}

void level_volume(block_s& block) {
  mivo_vr_state_s& state = block.state;
  leveler_params_s& params = block.params.leveler;
  leveler_memory_s& memory = state.chain.leveler;

  // Declared outside the condition because the settings point into it until volume_leveler_process
  // has returned.
  leveler_metadata_profile_s profile;
  const leveler_metadata_profile_s* metadata = nullptr;
  if (state.call.has_drc_metadata) {
    profile = volume_leveler_metadata_curve_build(state.call.drc_metadata, block.rate.metadata_time_factor);
    metadata = &profile;
  }
  // The slewed target, not the requested one, feeds both the settings and the residual below, so
  // the two stay in step while it moves.
  const float in_target =
      volume_leveler_target_slew(&memory.in_target, params.needs_reset,
                                 metadata ? metadata->reference : block.params.gains.leveler_in_target.active,
                                 block.rate.leveler_target_slew);

  memory.level_offset = volume_leveler_process(
      state.modules.volume_leveler, leveler_settings(block, metadata, in_target), &block.band_levels,
      &block.band_gains, block.display_gains.data(), block.scratch);
  // Cleared only after the leveler has seen them. While it idles, a change of equalizer target
  // stays pending.
  params.needs_reset = params.ieq_changed = false;
  // Carries what the leveler was not asked to do. With an output target 6 dB above the input's and
  // a system level of +4 dB, the residual is 10 dB.
  block.level.residual = std::max(block.params.gains.leveler_out_target.active - in_target, 0.0f) +
                         std::max(block.level.system, 0.0f);
}

// No band may leave above this. Channels that are yet to be summed get 10 dB more room.
float band_ceiling(const block_s& block) {
  // Six input channels on their way to two outputs will be summed and get -16 dB; two on their way
  // to two get -6 dB. The subtraction moves the limit to the chain's own level.
  const uint32_t outputs = block.paths.three_pair ? 8
                           : block.paths.renderer ? 2
                                                  : std::min(block.frame.main.channels, block.mode_channels);
  return level_from_db(outputs < block.input_channels ? -16 : -6) - (kBlockLevelOffset - kChainHeadroom);
}

// The bins above the last band follow it. They go first, as applying the band gains changes them.
void apply_group_gains(block_s& block, const Grouping& grouping) {
  const float gain = block.level.band_gain(), ceiling = band_ceiling(block);
  // The measurement may have added an empty second row for the modules; from here on only groups
  // with channels count.
  set_group_count(block, grouping.count);
  if (const mivo_vr_band_buffer_s* upper = block.frame.upper) {
    std::array<float, kMaxChannelGroups> upper_gains;
    levels_to_gains(&block.band_levels, &block.band_gains, upper_gains.data(), ceiling, gain);
    for (uint32_t channel = 0; channel < upper->channels; ++channel) {
      // A channel without a group would index past the gains computed above, so it is skipped.
      if (grouping.map[channel] < grouping.count)
        channel_scale(*upper, channel, upper_gains[grouping.map[channel]]);
    }
  }
  band_gain_apply(&block.band_levels, &block.band_gains, grouping.map.data(), block.rate.band_ends,
                  &block.frame.main, accompanying_buffer(block), gain, ceiling);
}

// The leveler goes last so that the gains of the other two are already in the table it receives.
void run_modules(block_s& block) {
  const Grouping grouping = group_channels(block);
  if (grouping.mid_side) rotate_front_pair(block);
  measure_groups(block, grouping);

  if (runs_surround_compressor(block)) compress_surrounds(block);
  if (block.params.dialog_enhancer.enable.active && !block.paths.object_render) enhance_dialog(block);
  if (runs_leveler(block.params.leveler)) level_volume(block);

  apply_group_gains(block, grouping);
  if (grouping.mid_side) rotate_front_pair(block);
}

// Without modules no levels are measured, so there is no ceiling here either: each channel gets
// the same linear gain.
void apply_flat_gain(block_s& block) {
  const float gain = gain_from_level(block.level.band_gain());
  for_each_buffer(block.frame, [=](auto& buffer) { frame_gain_apply(&buffer, gain); });
  if (auto* extension = accompanying_buffer(block)) frame_gain_apply(extension, gain);
}

}  // namespace

void carve_dynamics(Carver& carver, const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate,
                    modules_s& modules) {
  if (path_has_renderers(info.path_mode)) {
    modules.surround_compressor = carver.module(surround_compressor_size(), [&](void* memory) {
      return surround_compressor_init(rate.base_rate, memory);
    });
  }
  modules.dialog_enhancer = carver.module(
      dialog_enhancer_size(), [&](void* memory) { return dialog_enhancer_init(rate.base_rate, memory); });
  // Sized for the most bands there can be, but filled for this rate's count, from a row of zeros.
  modules.ieq_target = carver.module(ieq_target_size(kMaxBands), [&](void* memory) {
    return ieq_target_prepare(BandRow{}.data(), rate.band_count, memory);
  });
  modules.volume_leveler = carver.module(
      volume_leveler_size(), [&](void* memory) { return volume_leveler_init(rate.leveler_tables, memory); });
}

// The leveler is the one module here that is handed the block's scratch memory.
size_t dynamics_stage_scratch_size() { return volume_leveler_scratch_size(); }

// The leveler's life is updated before the choice of branch, so that idle blocks on the flat path
// are noted too. An untouched extension is scaled by the inverse of the output gain: if that is +6
// dB, the extension goes down by 6 dB and the headroom, and later comes back up by 6.
void apply_dynamics(block_s& block) {
  update_leveler_life(block);
  if (runs_surround_compressor(block) || block.params.dialog_enhancer.enable.active ||
      runs_leveler(block.params.leveler)) {
    run_modules(block);
  } else {
    apply_flat_gain(block);
  }
  // The output gain will be applied to the sum of both frames; an untouched extension is not to hear it.
  if (block.paths.map_mode == kMapUntouched)
    frame_gain_apply(&block.extension.main, gain_from_level(-kChainHeadroom - block.level.output_gain()));
}

}  // namespace mivo
