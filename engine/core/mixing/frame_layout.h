// Brings a frame to the channel layout that a virtualizer or an output mode expects, in place.
//
// Every frame has storage for twelve channels. Each adapter treats the upper buffer like the main one
// and keeps the silent mask and the height flag true; a layout that it does not know stays as it is.
#pragma once

#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

// One channel, or one that bass extraction has widened to 5.1: only left and the LFE sound.
inline bool frame_is_mono(const mivo_vr_band_frame_s& frame) {
  constexpr uint32_t kSilent =
      channel_bit(kRight) | channel_bit(kCentre) | channel_bit(kLeftSurround) | channel_bit(kRightSurround);
  return frame.main.channels == 1 || (frame.main.channels == 6 && frame.silent_mask == kSilent);
}

// Two channels, or two that bass extraction has widened to 5.1.
inline bool frame_is_stereo(const mivo_vr_band_frame_s& frame) {
  constexpr uint32_t kSilent =
      channel_bit(kCentre) | channel_bit(kLeftSurround) | channel_bit(kRightSurround);
  return frame.main.channels == 2 || (frame.main.channels == 6 && frame.silent_mask == kSilent);
}

// Appends silent channels until there are `channels`.
void frame_pad(mivo_vr_band_frame_s* frame, uint32_t channels);

// 5.1, 5.1.2, and the extended bed 7.1.4, in which the surrounds of a 5.1 frame become the back pair.
void frame_layout_to_six(mivo_vr_band_frame_s* frame);
void frame_layout_to_eight(mivo_vr_band_frame_s* frame);
void frame_layout_to_twelve(mivo_vr_band_frame_s* frame);

// 5.1 to 7.1, or 5.1.2 to 7.1.2: the surrounds become the back pair and the side pair is silent.
void frame_layout_for_output(mivo_vr_band_frame_s* frame, uint32_t outputs);

// These widen one buffer to `channels` by a pair and return the silent mask that follows. The first moves
// everything from channel 4 up and leaves 4 and 5 silent; the second shares the last pair's signal with
// the new one at equal power.
uint32_t frame_channels_shift(mivo_vr_band_buffer_s* buffer, uint32_t channels, uint32_t silent_mask);
uint32_t frame_pair_duplicate(mivo_vr_band_buffer_s* buffer, uint32_t channels, uint32_t silent_mask);

}  // namespace mivo
