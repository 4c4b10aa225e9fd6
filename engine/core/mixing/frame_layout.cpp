/*
 * Changes a frame's layout by keeping channel counts, storage pointers and the silent mask in
 * step. The frame_layout_to_ functions are chains of tests on the main buffer's count, in which
 * one step can set up the next. Folds go to frame_downmix, silent channels to frame_pad and a new
 * pair to add_pair.
 */
#include "engine/core/mixing/frame_layout.h"

#include <algorithm>

#include "engine/core/mixing/downmix.h"

namespace mivo {
namespace {

constexpr uint32_t kFrontAndLfeBits = channel_bit(kLeftSurround) - 1;
constexpr uint32_t kSurroundBits = channel_bit(kLeftSurround) | channel_bit(kRightSurround);

template <typename Widen>
void add_pair(mivo_vr_band_frame_s* frame, Widen widen) {
  // Computed once, because widen changes the count. Both calls get the old mask and only the main
  // buffer's result is stored; storing the first result too would shift the bits twice.
  const uint32_t channels = frame->main.channels + 2;
  if (frame->upper) widen(frame->upper, channels, frame->silent_mask);
  frame->silent_mask = widen(&frame->main, channels, frame->silent_mask);
}

}  // namespace

void frame_pad(mivo_vr_band_frame_s* frame, uint32_t channels) {
  // Must precede the padding, which raises main.channels. Stereo padded to six marks bits 2 to 5.
  for (uint32_t channel = frame->main.channels; channel < channels; ++channel)
    frame->silent_mask |= channel_bit(channel);
  for_each_buffer(*frame, [=](auto& buffer) {
    while (buffer.channels < channels) channel_zero(buffer, buffer.channels++);
  });
}

void frame_layout_to_six(mivo_vr_band_frame_s* frame) {
  const uint32_t channels = frame->main.channels;
  if (channels == 8 || (channels == 10 && frame->height_flag)) {
    frame_downmix(frame, 6, kDownmixPlain);
  } else if (channels == 2) {
    frame_pad(frame, 6);
    frame->height_flag = false;
  }
}

void frame_layout_to_eight(mivo_vr_band_frame_s* frame) {
  if (frame->main.channels == 10 && frame->height_flag) frame_downmix(frame, 8, kDownmixKeepHeights);
  // Backs sit where heights are expected, so they are folded away and a silent height pair is
  // padded on below. A frame from the fold above has its flag set and skips this.
  if (frame->main.channels == 8 && !frame->height_flag) frame_downmix(frame, 6, kDownmixPlain);
  if (frame->main.channels == 6 || frame->main.channels == 2) {
    frame_pad(frame, 8);
    frame->height_flag = true;
  }
}

void frame_layout_to_twelve(mivo_vr_band_frame_s* frame) {
  if (frame->main.channels == 2) {
    frame_pad(frame, kMaxBedChannels);
    frame->height_flag = true;
  }
  // Six channels become 8 and are then padded; 8 with heights become 10, and the last step splits
  // the heights over two pairs.
  if (frame->main.channels == 6 || (frame->main.channels == 8 && frame->height_flag))
    add_pair(frame, frame_channels_shift);
  if (frame->main.channels == 8) frame_pad(frame, kMaxBedChannels);
  if (frame->main.channels == 10) add_pair(frame, frame_pair_duplicate);
}

void frame_layout_for_output(mivo_vr_band_frame_s* frame, uint32_t outputs) {
  if (frame->main.channels + 2 == outputs) add_pair(frame, frame_channels_shift);
}

uint32_t frame_channels_shift(mivo_vr_band_buffer_s* buffer, uint32_t channels, uint32_t silent_mask) {
  // The unused pair's storage comes round to the front; no sample moves.
  std::rotate(buffer->data + kLeftSurround, buffer->data + channels - 2, buffer->data + channels);
  channel_zero(*buffer, kLeftSurround);
  channel_zero(*buffer, kRightSurround);
  buffer->channels = channels;
  // With only the right surround silent, 0x20 moves to 0x80 and the new pair adds 0x30, giving
  // 0xB0.
  return (silent_mask & kFrontAndLfeBits) | (silent_mask & ~kFrontAndLfeBits) << 2 | kSurroundBits;
}

uint32_t frame_pair_duplicate(mivo_vr_band_buffer_s* buffer, uint32_t channels, uint32_t silent_mask) {
  constexpr float kShare = 0.7071f;
  for (uint32_t source : {channels - 4, channels - 3}) {
    channel_scale(*buffer, source, kShare);
    channel_copy(*buffer, source + 2, *buffer, source);
    silent_mask |= (silent_mask & channel_bit(source)) << 2;
  }
  buffer->channels = channels;
  return silent_mask;
}

}  // namespace mivo
