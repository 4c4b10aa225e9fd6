/*
 * Decides whether a frame should be widened, picks a decoder configuration from input channels,
 * target channels and switches, and runs the surround decoder in place. The chosen configuration
 * is remembered in the chain state: a change of it, or a block in between that was not upmixed,
 * makes the decoder start afresh. Channel input and the stereo bed that comes with objects go
 * through the same code and differ only in the frame used and in when upmixing is wanted.
 */
#include "engine/core/chain/upmix_stage.h"

#include <utility>

#include "engine/core/mixing/frame_layout.h"
#include "engine/spatial/surround_decoder/configurations.h"
#include "engine/spatial/surround_decoder/surround_decoder.h"

namespace mivo {
namespace {

// Ahead of a virtualizer the front pair of 5.1 is decoded anyway. Elsewhere it is not, and bass extraction
// would switch the upmixer off if what it has widened counted as 5.1.
uint32_t decoded_channels(const mivo_vr_band_frame_s& frame, bool virtualized) {
  // A six-channel frame whose content is stereo counts as 2 without a virtualizer, and as 6 ahead
  // of one.
  return !virtualized && frame_is_stereo(frame) ? 2 : frame.main.channels;
}

upmix_switches_s switches_for(const engine_params_s& params, bool virtualized) {
  const uint32_t mode = params.output.active.mode;
  const bool top = mode == MIVO_VR_MODE_HEADPHONES_HEIGHTS || mode == MIVO_VR_MODE_STEREO_SPEAKERS_HEIGHTS;
  const bool virtual_heights =
      top || mode == MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS || mode == MIVO_VR_MODE_ADVANCED_SPEAKERS;
  // Modes with real height speakers want heights in any case, the virtual ones only if a
  // virtualizer follows.
  return {
      .heights = (virtualized && virtual_heights) || mode == MIVO_VR_MODE_5_1_2 || mode == MIVO_VR_MODE_7_1_2,
      .dialog = params.dialog_enhancer.enable.active != 0,
      .top = top,
  };
}

bool wants_upmix(const block_s& block, const mivo_vr_band_frame_s& frame) {
  if (!block.params.surround_decoder_enable.active || frame.height_flag) return false;
  const bool virtualized = block.paths.is_virtualized();
  const uint32_t channels = decoded_channels(frame, virtualized);
  // 5.1 content for a 5.1 mode has no room (6 > 6 fails), but stereo content in such a frame
  // counts as 2 and has.
  const bool has_room = virtualized || block.mode_channels > channels;
  if (block.state.call.object_metadata)
    return frame_is_stereo(frame) && has_room && block.params.channel_map_mode.active == 0;
  // 7.1 into 5.1.2 is eight channels on both sides and yet worth decoding, because the last pair
  // has to become heights.
  return !frame_is_mono(frame) && (has_room || (channels == 8 && block.mode == MIVO_VR_MODE_5_1_2));
}

}  // namespace

uint32_t upmix_target_channels(uint32_t mode, uint32_t input_channels) {
  // Stereo input takes the six-channel bed too, so on headphones it becomes 6 channels, or 8 with
  // heights.
  const uint32_t bed = input_channels == 8 ? 8 : 6;
  switch (mode) {
    case MIVO_VR_MODE_MONO:
    case MIVO_VR_MODE_STEREO:
    case MIVO_VR_MODE_STEREO_MATRIX_ENCODED:
    case MIVO_VR_MODE_5_1:
    case MIVO_VR_MODE_5_1_MATRIX_ENCODED: return 6;
    case MIVO_VR_MODE_7_1:
    case MIVO_VR_MODE_5_1_2:
    case MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS: return 8;
    case MIVO_VR_MODE_7_1_2:
    case MIVO_VR_MODE_ADVANCED_SPEAKERS: return 10;
    case MIVO_VR_MODE_HEADPHONES:
    case MIVO_VR_MODE_SPEAKER_PAIRS:
    case MIVO_VR_MODE_STEREO_SPEAKERS: return bed;
    case MIVO_VR_MODE_HEADPHONES_HEIGHTS:
    case MIVO_VR_MODE_STEREO_SPEAKERS_HEIGHTS: return bed + 2;
    default: return 0;
  }
}

const upmix_config_s* upmix_table_select(uint32_t input_channels, uint32_t target,
                                         upmix_switches_s switches) {
  const auto from_to = [&](uint32_t from, uint32_t to) { return input_channels == from && target == to; };
  const auto either = [&](upmix_config_e plain, upmix_config_e dialog) {
    return &kUpmixConfigs[switches.dialog ? dialog : plain];
  };

  if (from_to(2, 6)) return &kUpmixConfigs[kUpmixStereoTo51];
  if (from_to(2, 8)) return &kUpmixConfigs[switches.heights ? kUpmixStereoTo512 : kUpmixStereoTo71];
  if (from_to(2, 10)) return switches.heights ? &kUpmixConfigs[kUpmixStereoTo712] : nullptr;
  if (from_to(6, 6)) return either(kUpmix51To51, kUpmix51To51Dialog);
  if (from_to(6, 8) && !switches.heights) return either(kUpmix51To71, kUpmix51To71Dialog);
  // Reached only with heights on, as the line before took the other case. Here `top` wins over the
  // dialog switch, which then has no effect.
  if (from_to(6, 8))
    return switches.top ? &kUpmixConfigs[kUpmix51To512Top] : either(kUpmix51To512, kUpmix51To512Dialog);
  if (from_to(6, 10)) return either(kUpmix51To712, kUpmix51To712Dialog);
  if (from_to(8, 8) && !switches.heights) return either(kUpmix71To71, kUpmix71To71Dialog);
  if (from_to(8, 8)) return either(kUpmix71To512, kUpmix71To512Dialog);
  if (from_to(8, 10))
    return switches.top ? &kUpmixConfigs[kUpmix71To712Top] : either(kUpmix71To712, kUpmix71To712Dialog);
  return nullptr;
}

size_t upmix_scratch_size(const mivo_vr_rate_config_s& rate) {
  return surround_decoder_scratch_size(block_hybrid_bins(rate.block_length) - kBins);
}

void upmix_frame(mivo_vr_state_s& state, mivo_vr_band_frame_s& frame, bool virtualized, void* scratch) {
  const uint32_t channels = decoded_channels(frame, virtualized);
  const upmix_switches_s switches = switches_for(state.params, virtualized);
  const upmix_config_s* config = upmix_table_select(
      channels, upmix_target_channels(state.params.output.active.mode, channels), switches);
  if (!config) return upmix_skip(state);

  surround_decoder_s* decoder = state.modules.surround_decoder;
  // The configurations are entries of one table, so comparing addresses is enough. After
  // upmix_skip the stored pointer is null, which differs from every entry and forces the reset.
  if (std::exchange(state.chain.upmix_config, config) != config) surround_decoder_reset(decoder);

  // Read before decoding, because the decoder widens the frame and the channel count would then no
  // longer tell whether the input had an LFE.
  const bool has_lfe = frame.main.channels > kLfe;
  surround_decoder_process(decoder, &frame.main, frame.upper, config, state.rate->band_ends,
                           state.rate->upmix_smoothing,
                           {.redistribute_centre = !virtualized, .full_mode = !virtualized}, scratch);
  frame.silent_mask = has_lfe ? 0 : channel_bit(kLfe);
  frame.height_flag = switches.heights;
}

void upmix_stage(block_s& block) {
  // Leaves upmix_config alone: clearing it here would undo what the frame driver's own call
  // stored, and the decoder would be reset in every block.
  if (block.paths.object_render) return;
  mivo_vr_band_frame_s& frame = block.state.call.object_metadata ? block.extension : block.frame;
  if (!wants_upmix(block, frame)) return upmix_skip(block.state);
  upmix_frame(block.state, frame, block.paths.is_virtualized(), block.scratch);
}

}  // namespace mivo
