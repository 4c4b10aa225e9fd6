/*
 * Folds channels into one another by overwriting the ones that stay. downmix_apply runs the
 * cascade: a local holds the layout reached so far and each step tests it, so one call can pass
 * through several steps. The helpers pick gains by type, and most build on mix, which hands a
 * formula a few bins of every channel at a time. Whole pairs change place by swapping storage
 * pointers, so each pointer stays in the table exactly once. frame_downmix does the same for a
 * frame and then renews its flags.
 */
#include "engine/core/mixing/downmix.h"

#include <utility>

#include "engine/core/base/level_math.h"
#include "engine/primitives/simd.h"

namespace mivo {
namespace {

constexpr float kFold = 0.707f;

// A matrix-encoded surround is panned 30 degrees off its own side.
constexpr float kOwnSide = 0.87f;
constexpr float kOtherSide = 0.5f;

// The same when heights share the surrounds' place, and what makes room for them.
constexpr float kOwnSideShared = 0.798051f;
constexpr float kOtherSideShared = 0.45865f;
// The shared gains hang together: 0.87 x 0.9173 = 0.798051 and 0.5 x 0.9173 = 0.45865, while
// 1.0902 is about 1 / 0.9173. A change to one has to be carried into the others.
constexpr float kSharedHeight = 0.9173f;
constexpr float kSharedSurround = 0.9306f;
constexpr float kHeightSwapGain = 1.0902f;

// Where an eight-channel buffer carries its heights.
constexpr uint32_t kLeftHeight = kLeftBack, kRightHeight = kRightBack;

// A few bins of one slot of every channel.
class Channels {
 public:
  Channels(const mivo_vr_band_buffer_s& buffer, uint32_t slot, uint32_t offset)
      : data_(buffer.data), slot_(slot), offset_(offset) {}

  f32x4 operator[](uint32_t channel) const { return load4(data_[channel][slot_] + offset_); }
  // Writes through to the buffer at once, so a formula must read a channel's old value before it
  // sets that channel.
  void set(uint32_t channel, f32x4 value) const { store4(data_[channel][slot_] + offset_, value); }

 private:
  float*** data_;
  uint32_t slot_;
  uint32_t offset_;
};

template <typename Formula>
void mix(const mivo_vr_band_buffer_s& buffer, Formula formula) {
  for (uint32_t slot = 0; slot < buffer.slots; ++slot) {
    // A bin is two floats, hence 2 * bins. Each step covers kLanes floats, so storage must reach
    // the end of the last full step.
    for (uint32_t offset = 0; offset < 2 * buffer.bins; offset += kLanes)
      formula(Channels(buffer, slot, offset));
  }
}

// pair = own x pair + other x other pair, each side by itself. A pair is named by its left channel.
void mix_pair(const mivo_vr_band_buffer_s& buffer, uint32_t pair, float own, uint32_t other_pair,
              float other) {
  mix(buffer, [=](Channels x) {
    for (uint32_t side : {0, 1}) x.set(pair + side, x[pair + side] * own + x[other_pair + side] * other);
  });
}

void add_pair(const mivo_vr_band_buffer_s& buffer, uint32_t pair, uint32_t other_pair) {
  for (uint32_t slot = 0; slot < buffer.slots; ++slot) {
    downmix_pair_add(buffer.data[pair][slot], buffer.data[pair + 1][slot], buffer.data[other_pair][slot],
                     buffer.data[other_pair + 1][slot], buffer.bins);
  }
}

// pair = 0.707 pair + 0.707 other pair.
void merge_pairs(const mivo_vr_band_buffer_s& buffer, uint32_t pair, uint32_t other_pair) {
  mix_pair(buffer, pair, kFold, other_pair, kFold);
}

// pair = (pair + other pair) 0.707: one rounding fewer than merge_pairs, and so not always the same.
void fold_pairs(const mivo_vr_band_buffer_s& buffer, uint32_t pair, uint32_t other_pair) {
  mix(buffer, [=](Channels x) {
    for (uint32_t side : {0, 1}) x.set(pair + side, (x[pair + side] + x[other_pair + side]) * kFold);
  });
}

void twelve_to_eight(const mivo_vr_band_buffer_s& buffer, downmix_type_e type) {
  add_pair(buffer, kLeft, kLeftTopFront);
  // A plain fold lowers the backs as well, giving 0.707 back + 0.707 top back; matrix encoding
  // leaves them at full gain.
  mix_pair(buffer, kLeftBack, type == kDownmixMatrixEncoded ? 1 : kFold, kLeftTopBack, kFold);
}

void ten_to_eight_without_heights(const mivo_vr_band_buffer_s& buffer, downmix_type_e type) {
  if (type == kDownmixPlain) return add_pair(buffer, kLeftSurround, kLeftTopFront);
  mix_pair(buffer, kLeftSurround, kSharedSurround, kLeftTopFront, kSharedHeight);
  for (uint32_t channel : {kLeftBack, kRightBack}) channel_scale(buffer, channel, kSharedHeight);
}

void ten_to_eight_with_heights(const mivo_vr_band_buffer_s& buffer) {
  fold_pairs(buffer, kLeftSurround, kLeftBack);
  // The backs must be folded first, because the heights now take their place. Swapping instead of
  // overwriting the pointers keeps the old back storage reachable as channels 8 and 9.
  std::swap(buffer.data[kLeftHeight], buffer.data[kLeftTopFront]);
  std::swap(buffer.data[kRightHeight], buffer.data[kRightTopFront]);
}

void backs_into_surrounds(const mivo_vr_band_buffer_s& buffer, downmix_type_e type) {
  if (type != kDownmixMatrixEncoded) return fold_pairs(buffer, kLeftSurround, kLeftBack);
  mix(buffer, [](Channels x) {
    // Neither formula reads a channel that the other writes, so no old value has to be saved.
    x.set(kLeftSurround, kOwnSide * x[kLeftBack] + x[kLeftSurround] + kOtherSide * x[kRightBack]);
    x.set(kRightSurround, kOtherSide * x[kLeftBack] + x[kRightSurround] + kOwnSide * x[kRightBack]);
  });
}

// Leaves the heights in 4 and 5 and the surrounds in 6 and 7, then raises all four.
void swap_heights_and_surrounds(const mivo_vr_band_buffer_s& buffer) {
  std::swap(buffer.data[kLeftSurround], buffer.data[kLeftHeight]);
  std::swap(buffer.data[kRightSurround], buffer.data[kRightHeight]);
  for (uint32_t channel = kLeftSurround; channel <= kRightHeight; ++channel)
    channel_scale(buffer, channel, kHeightSwapGain);
}

void encode_stereo(const mivo_vr_band_buffer_s& buffer, float own_side, float other_side) {
  mix(buffer, [=](Channels x) {
    const f32x4 centre = x[kCentre] * kFold;
    // A surround enters left negated and right as it is. Left minus right thus carries it at 0.87
    // + 0.5 = 1.37, left plus right at only 0.37, and the centre cancels in the difference.
    x.set(kLeft, x[kLeft] + centre - x[kLeftSurround] * own_side - x[kRightSurround] * other_side);
    x.set(kRight, x[kRight] + centre + x[kLeftSurround] * other_side + x[kRightSurround] * own_side);
  });
}

// Each surround and height of its side with the same weight, but in a sum of its own.
void encode_stereo_with_heights(const mivo_vr_band_buffer_s& buffer) {
  constexpr float kOwn = kOwnSideShared, kOther = kOtherSideShared;
  mix(buffer, [=](Channels x) {
    const f32x4 centre = kFold * x[kCentre];
    const f32x4 right = centre + x[kRight] + kOther * x[kLeftSurround] + kOther * x[kLeftHeight] +
                        kOwn * x[kRightSurround] + kOwn * x[kRightHeight];
    x.set(kLeft, centre + x[kLeft] - kOwn * x[kLeftSurround] - kOwn * x[kLeftHeight] -
                     kOther * x[kRightSurround] - kOther * x[kRightHeight]);
    x.set(kRight, right);
  });
}

void six_to_two(const mivo_vr_band_buffer_s& buffer, downmix_type_e type, downmix_levels_s levels) {
  // The caller's levels count for a plain fold only. With the defaults its gains are 2 x 0.3535 =
  // 0.707.
  if (type != kDownmixPlain) return encode_stereo(buffer, kOwnSide, kOtherSide);
  mix(buffer, [=](Channels x) {
    const f32x4 centre = x[kCentre] * (2 * levels.centre);
    x.set(kLeft, x[kLeft] + centre + x[kLeftSurround] * (2 * levels.surround));
    x.set(kRight, x[kRight] + centre + x[kRightSurround] * (2 * levels.surround));
  });
}

// Each of these takes one step down the cascade and returns the channels that it leaves.

uint32_t fold_ten(const mivo_vr_band_buffer_s& buffer, uint32_t outputs, downmix_type_e type,
                  bool& has_heights) {
  // Straight to six: surround = 0.707 x (surround + back + height). has_heights can stay stale,
  // since fold_eight is then skipped.
  if (type == kDownmixPlain && outputs != 8) {
    fold_pairs(buffer, kLeftSurround, kLeftBack);
    add_pair(buffer, kLeftSurround, kLeftTopFront);
    return 6;
  }
  if (type == kDownmixPlain || type == kDownmixMatrixEncoded) {
    ten_to_eight_without_heights(buffer, type);
    has_heights = false;
  } else {
    // has_heights keeps its value: downmix_apply has set it for a twelve-channel source, but a
    // ten-channel one relies on its caller having passed true.
    ten_to_eight_with_heights(buffer);
  }
  return 8;
}

uint32_t fold_eight(const mivo_vr_band_buffer_s& buffer, uint32_t outputs, downmix_type_e type,
                    bool has_heights) {
  if (outputs == 8 && has_heights && type != kDownmixKeepHeights) swap_heights_and_surrounds(buffer);
  if (outputs != 6 && outputs != 2 && outputs != 1) return 8;

  if (!has_heights) {
    backs_into_surrounds(buffer, type);
  } else if (type == kDownmixPlain || outputs == 6) {
    add_pair(buffer, kLeftSurround, kLeftHeight);
  } else if (outputs == 1) {
    // Mono still goes through encode_stereo, whose 0.87 and 0.5 times this 0.9173 equal the
    // weights that encode_stereo_with_heights applies directly.
    mix_pair(buffer, kLeftSurround, kSharedHeight, kLeftHeight, kSharedHeight);
  } else {
    encode_stereo_with_heights(buffer);
    return 2;
  }
  return 6;
}

}  // namespace

void downmix_apply(mivo_vr_band_buffer_s* buffer, uint32_t outputs, downmix_type_e type, bool has_heights,
                   downmix_levels_s levels) {
  // The buffer gets its final count at once. mix and add_pair go by slots and bins, so they still
  // reach the channels above that count.
  uint32_t channels = std::exchange(buffer->channels, outputs);
  if (channels == 12) {
    has_heights = type == kDownmixKeepHeights;
    has_heights ? merge_pairs(*buffer, kLeftTopFront, kLeftTopBack) : twelve_to_eight(*buffer, type);
    channels = has_heights ? 10 : 8;
  }
  // Twelve channels to stereo with heights kept: 12 becomes 10, then 8 with heights in 6 and 7,
  // then 2 directly, so the six-channel step is passed over.
  if (channels == 10 && outputs < 10) channels = fold_ten(*buffer, outputs, type, has_heights);
  if (channels == 8) channels = fold_eight(*buffer, outputs, type, has_heights);
  if (channels == 6 && (outputs == 2 || outputs == 1)) {
    six_to_two(*buffer, type, levels);
    channels = 2;
  }
  if (channels == 2 && outputs == 1) {
    mix(*buffer, [](Channels x) { x.set(kLeft, x[kRight] * kHalfPower + x[kLeft] * kHalfPower); });
  }
}

void frame_downmix(mivo_vr_band_frame_s* frame, uint32_t outputs, downmix_type_e type,
                   downmix_levels_s levels) {
  for_each_buffer(*frame,
                  [&](auto& buffer) { downmix_apply(&buffer, outputs, type, frame->height_flag, levels); });
  // Set only after the loop, which needs the flag of the incoming layout.
  frame->height_flag = type == kDownmixKeepHeights;
  // A channel that was silent may have received another's signal, so none is claimed silent any
  // more.
  frame->silent_mask = 0;
}

void downmix_pair_add(float* a, float* b, const float* c, const float* d, uint32_t bins) {
  for (uint32_t k = 0; k < 2 * bins; ++k) {
    a[k] += c[k] * kFold;
    b[k] += d[k] * kFold;
  }
}

void mono_to_stereo(mivo_vr_band_buffer_s* buffer) {
  // Scaled before the copy, so that both channels carry the reduced level.
  channel_scale(*buffer, kLeft, kHalfPower);
  channel_copy(*buffer, kRight, *buffer, kLeft);
}

}  // namespace mivo
