/*
 * Turns the frame-wide fields of a side metadata frame into plain values: downmix codes become
 * linear gains, mix codes become steps, and the speaker masks merge into one. metadata_mix_decode
 * drives the rest and keeps no state between calls. It gathers the speaker mask first, because
 * decode_downmix needs it to tell which gains apply. Gains of channels outside the mask stay 0, so
 * their codes cannot make two results differ in metadata_mix_changed.
 */
#include "engine/spatial/objects/decoded_mix.h"

#include <algorithm>

#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

// The channel groups of a speaker mask.
constexpr uint32_t kLfeBits = 0x10008, kBackBits = 0xC0, kWideBits = 0xC000;
constexpr uint32_t kTopFrontBits = 0x300, kTopMiddleBits = 0xC00, kTopBackBits = 0x3000;

// Q12. +3, +1.5, 0, -1.5, -3, -4.5, -6, -9 and -12 dB.
constexpr std::array<int32_t, 9> kCoarseLevels = {5786, 4868, 4096, 3446, 2900, 2440, 2053, 1453, 1029};

// Q12, falling by 1 dB per code from 5.5 dB: code 0 gives 7715, and code 31, at -25.5 dB, gives
// 217.
constexpr auto kFineLevels = [] {
  std::array<int32_t, 32> levels{};
  for (int code = 0; int32_t & level : levels)
    level = static_cast<int32_t>(constant::nearest(4096 * constant::amplitude_from_db(5.5 - code++)));
  return levels;
}();
static_assert(kFineLevels.front() == 7715 && kFineLevels.back() == 217);

template <size_t Size>
float gain_of(const std::array<int32_t, Size>& levels, uint8_t code) {
  // A code past the end of the table mutes the path: coarse code 4 gives 2900 / 4096, about 0.708,
  // but code 9 gives 0.
  return code < Size ? static_cast<float>(levels[code]) * 0x1p-12f : 0;
}

float coarse_gain(uint8_t code) { return gain_of(kCoarseLevels, code); }

height_downmix_s decode_height(const metadata_height_downmix& codes) {
  return {coarse_gain(codes.to_front), coarse_gain(codes.to_side), coarse_gain(codes.to_back),
          coarse_gain(codes.to_front_without_backs), coarse_gain(codes.to_side_without_backs)};
}

// A producer need not fill in the codes of channels that it does not send.
downmix_gains_s decode_downmix(const metadata_downmix_record& codes, uint32_t speakers) {
  downmix_gains_s gains{};
  gains.centre_to_front = coarse_gain(codes.centre_to_front);
  gains.side_to_front = coarse_gain(codes.side_to_front);
  if (speakers & kLfeBits) gains.lfe_to_front = gain_of(kFineLevels, codes.lfe_to_front);
  if (speakers & kWideBits) gains.wide_to_front = coarse_gain(codes.wide_to_front);
  if (speakers & kBackBits) gains.back_to_side = coarse_gain(codes.back_to_side);
  if (speakers & kTopFrontBits) gains.top_front = decode_height(codes.top_front);
  if (speakers & kTopMiddleBits) gains.top_middle = decode_height(codes.top_middle);
  if (speakers & kTopBackBits) gains.top_back = decode_height(codes.top_back);
  // Either group is enough, as both share this one gain.
  if (speakers & (kTopFrontBits | kTopBackBits))
    gains.top_to_top_middle = coarse_gain(codes.top_to_top_middle);
  return gains;
}

decoded_mix_entry_s decode_entry(const metadata_mix_entry& entry, bool is_present) {
  // Codes 0 to 14 become steps 1 to 15, code 16 is the neutral step 0, and the rest, 15 among
  // them, become 16.
  const auto step = [](uint32_t code) { return code <= 14 ? code + 1 : code == 16 ? 0 : 16; };
  return {is_present,
          {step(entry.codes[0]), step(entry.codes[1]), step(entry.codes[2])},
          {entry.balances[0], entry.balances[1]}};
}

// An absent entry differs from kNeutral even if its codes are neutral, so a mixture of absent and
// neutral entries counts as custom.
mix_entry_state_e state_of(const std::array<decoded_mix_entry_s, MIVO_VR_MIX_ENTRIES>& entries) {
  constexpr decoded_mix_entry_s kNeutral = {true, {}, {}};
  if (std::ranges::none_of(entries, &decoded_mix_entry_s::is_present)) return kMixEntriesAbsent;
  return std::ranges::count(entries, kNeutral) == std::ssize(entries) ? kMixEntriesNeutral
                                                                      : kMixEntriesCustom;
}

}  // namespace

metadata_decoded_mix_s metadata_mix_decode(const side_metadata_frame_s& frame) {
  metadata_decoded_mix_s mix{};
  mix.downmix_to_neighbours = frame.downmix_to_neighbours != 0;
  for (uint32_t mask = 0; mask < frame.speaker_mask_count; ++mask)
    mix.speakers |= frame.speaker_masks[mask] & kSpeakerMaskBits;

  // Read without a look at has_mix: a copy made from a frame without a mix holds a plain record
  // with its entries marked absent.
  const metadata_mix_record& record = *frame.mix;
  const auto mode = static_cast<uint32_t>(record.mode);
  mix.mode = mode <= kMixModeOwnSide ? static_cast<mix_mode_e>(mode) : kMixModeInvalid;
  for (uint32_t entry = 0; entry < MIVO_VR_MIX_ENTRIES; ++entry)
    mix.entries[entry] = decode_entry(record.entries[entry], !record.entry_absent[entry]);
  mix.entry_state = state_of(mix.entries);

  mix.has_downmix = frame.has_downmix && frame.downmix->in_use;
  if (mix.has_downmix) mix.downmix = decode_downmix(*frame.downmix, mix.speakers);
  return mix;
}

}  // namespace mivo
