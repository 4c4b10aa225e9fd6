/*
 * Shares one binaural renderer between beds and objects, for headphones and for stereo speakers. A
 * user must claim it with renderer_claim before renderer_run, which reads the recorded use. The
 * claim resets and retunes the renderer only when that use differs from the last one, so its
 * history carries on from block to block.
 */
#include "engine/core/chain/renderer_path.h"

#include <array>
#include <utility>

#include "engine/spatial/binaural/binaural_renderer.h"
#include "engine/spatial/speakers/virtualizer.h"

namespace mivo {
namespace {

delay_bank_config_s room_config(const mivo_vr_init_info_s& info) {
  delay_bank_config_s config;
  delay_bank_config_extract(info.delay_bank_tuning, &config);
  return config;
}

}  // namespace

void carve_binaural_renderer(Carver& carver, const mivo_vr_init_info_s& info, modules_s& modules) {
  if (!has_binaural_renderer(info)) return;
  const delay_bank_config_s config = room_config(info);
  // The size and the initialization must be given the same capacity and room, or the module would
  // outgrow its memory.
  modules.binaural_renderer = carver.module(
      binaural_renderer_size(renderer_capacity(info), &config),
      [&](void* memory) { return binaural_renderer_init(renderer_capacity(info), &config, memory); });
}

size_t renderer_path_scratch_size(const mivo_vr_init_info_s& info) {
  return has_binaural_renderer(info) ? binaural_renderer_scratch_size(renderer_capacity(info), 0) : 0;
}

void renderer_claim(mivo_vr_state_s& state) {
  const renderer_use_s use = {.for_speakers = is_stereo_speakers_mode(state.params.output.active.mode),
                              .for_objects = state.call.object_metadata != nullptr};
  // An unchanged use returns here. An empty record, as at first or after release_idle_renderer,
  // differs from any use and leads to a fresh start.
  if (std::exchange(state.chain.renderer_use, use) == use) return;

  // Speakers play into a real room and need no other.
  const renderer_tuning_pair_s tuning = {
      use.for_speakers ? binaural_renderer_builtin_tuning() : state.info.delay_bank_tuning,
      state.info.source_renderer_tuning};
  binaural_renderer_reset(state.modules.binaural_renderer);
  binaural_renderer_set_tuning(state.modules.binaural_renderer, &tuning);
  // The canceller works on the renderer's output, so its history ends together with the
  // renderer's.
  if (use.for_speakers) crosstalk_canceller_reset(state.modules.virtualizer->canceller);
}

void renderer_run(mivo_vr_state_s& state, mivo_vr_band_frame_s& frame, const render_element_s* elements,
                  uint32_t count, element_ramp_s ramp, void* scratch) {
  // Head tracking applies to headphones; speakers stay where they are, so they get no rotation.
  const int32_t* rotation =
      state.chain.renderer_use->for_speakers ? nullptr : state.call.head.rotation.data();
  binaural_renderer_process(state.modules.binaural_renderer, &frame.main, frame.upper, count, ramp.offset,
                            ramp.length, elements, rotation, scratch);
  // The frame now holds the rendered result, to which the flags of the former layout no longer
  // apply.
  frame.height_flag = 0;
  frame.silent_mask = 0;
}

void prepare_renderer_bed(block_s& block) {
  const bool renders_heights =
      block.mode == MIVO_VR_MODE_HEADPHONES_HEIGHTS || block.mode == MIVO_VR_MODE_STEREO_SPEAKERS_HEIGHTS;
  // Folds the height pair into the rest when the mode does not render it: ten channels become
  // eight, and eight become six.
  if (block.frame.height_flag && !renders_heights)
    frame_downmix(&block.frame, block.frame.main.channels - 2, kDownmixPlain);
  renderer_claim(block.state);
}

// Each channel of the bed becomes an element at its layout position. The empty ramp stands for
// positions that do not move.
void render_bed(block_s& block) {
  const uint32_t channels = block.frame.main.channels;
  std::array<render_element_s, kMaxBedChannels> elements{};
  frame_element_positions(elements.data(), channels, block.frame.height_flag);
  renderer_run(block.state, block.frame, elements.data(), channels, {}, block.scratch);
}

// Forgetting the use makes the next claim reset the renderer even for the same use, so no stale
// tail from before the pause is heard.
void release_idle_renderer(block_s& block) {
  if (!block.paths.renderer && !block.paths.object_render) block.state.chain.renderer_use.reset();
}

}  // namespace mivo
