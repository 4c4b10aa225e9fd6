/*
 * Brings the frame to six or eight channels and then virtualizes it in place, pair by pair, each
 * pair with its own persistent state. The angles come from the parameters or, with eye tracking
 * on, from an eye geometry that must be updated before the first pair is processed.
 */
#include "engine/core/chain/three_pair_path.h"

#include "engine/core/mixing/frame_layout.h"
#include "engine/spatial/speakers/virtualizer.h"

namespace mivo {
namespace {

// The angle is a pointer to member, so the table can be constexpr and still pick up each block's
// active setting.
struct SpeakerPair {
  uint32_t left_channel;
  int32_t nominal_angle;
  Param<uint32_t> virtualizer_params_s::*speaker_angle;
};

// The heights of mode 11 stand in the place of the back pair.
constexpr SpeakerPair kPairs[] = {{kLeft, 30, &virtualizer_params_s::front_angle},
                                  {kLeftSurround, 90, &virtualizer_params_s::surround_angle},
                                  {kLeftBack, 90, &virtualizer_params_s::height_angle}};

virtualizer_settings_s settings_for(const block_s& block, const SpeakerPair& pair) {
  const chain_memory_s& memory = block.state.chain;
  virtualizer_settings_s settings = {.geometry = {},
                                     .cutoff_hz = block.params.bass_extraction.extracted_hz(),
                                     .tracking = block.params.eyes.enable.active};
  // Tracking overrides the configured angles, and also the steering: the strength then keeps its
  // default.
  if (settings.tracking) {
    settings.geometry = eye_geometry_speakers(memory.eyes);
  } else {
    settings.geometry.speaker_angles.fill(
        static_cast<int32_t>((block.params.virtualizer.*pair.speaker_angle).active));
    if (block.paths.three_pair_steering) settings.strength = memory.steering.virtualizer;
  }
  // Has to come after the branches, since the tracked geometry replaces the whole struct.
  settings.geometry.virtual_angle = pair.nominal_angle;
  return settings;
}

}  // namespace

void virtualize_three_pairs(block_s& block) {
  mivo_vr_band_frame_s& frame = block.frame;
  if (block.mode == MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS) {
    frame_layout_to_eight(&frame);
  } else {
    frame_layout_to_six(&frame);
  }

  const eye_tracking_params_s& tracking = block.params.eyes;
  eye_geometry_s& eyes = block.state.chain.eyes;
  if (tracking.enable.active)
    eye_geometry_update(&eyes, tracking.coordinates.active[0], tracking.coordinates.active[3]);

  virtualizer_s& virtualizer = *block.state.modules.virtualizer;
  const head_model_rate_s rate = {block.rate.base_rate, block.rate.bin_centres, block.rate.band_ends,
                                  virtualizer.listening_area};
  for (size_t index = 0; index < std::size(kPairs); ++index) {
    const SpeakerPair& pair = kPairs[index];
    // The table is in channel order, so the first pair that the frame lacks ends the loop.
    if (pair.left_channel >= frame.main.channels) break;
    const mivo_vr_band_buffer_s channels = band_buffer_view(frame.main, pair.left_channel, 2);
    // The state is picked by table index: reordering kPairs would also change which state each
    // pair uses.
    virtualizer_pair_process(&virtualizer.pairs[index], channels, rate, settings_for(block, pair),
                             block.scratch);
    frame.mark_pair_mixed(pair.left_channel);
    if (tracking.enable.active) {
      const std::array<float, 2> balance = eye_geometry_balance(eyes);
      for (const uint32_t side : {kLeft, kRight}) channel_scale(channels, side, balance[side]);
    }
  }
}

}  // namespace mivo
