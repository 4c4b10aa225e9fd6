// The speakers that a bed can have, and where they stand.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace mivo {

// A bed's channels are its speakers in this order. The right speaker of a pair follows the left one.
enum speaker_e : uint32_t {
  kSpeakerLeft,
  kSpeakerRight,
  kSpeakerCentre,
  kSpeakerLfe,
  kSpeakerSideLeft,
  kSpeakerSideRight,
  kSpeakerBackLeft,
  kSpeakerBackRight,
  kSpeakerBackCentre,
  kSpeakerOuterScreenLeft,
  kSpeakerOuterScreenRight,
  kSpeakerWideLeft,
  kSpeakerWideRight,
  kSpeakerTopFrontLeft,
  kSpeakerTopFrontRight,
  kSpeakerTopForwardLeft,
  kSpeakerTopForwardRight,
  kSpeakerTopMiddleLeft,
  kSpeakerTopMiddleRight,
  kSpeakerTopRearwardLeft,
  kSpeakerTopRearwardRight,
  kSpeakerTopBackLeft,
  kSpeakerTopBackRight,
  kSpeakerInnerScreenLeft,
  kSpeakerInnerScreenRight,
  kSpeakerForwardSideLeft,
  kSpeakerForwardSideRight,
  kSpeakerRearwardSideLeft,
  kSpeakerRearwardSideRight,
  kSpeakerFarSideLeft,
  kSpeakerFarSideRight,
  kSpeakerOuterBackLeft,
  kSpeakerOuterBackRight,
  kSpeakerInnerBackLeft,
  kSpeakerInnerBackRight,
  kSpeakerCount,
};

// One bit per speaker.
using speaker_set_t = uint64_t;

constexpr speaker_set_t speaker_bit(uint32_t speaker) { return speaker_set_t{1} << speaker; }

constexpr speaker_set_t speaker_pairs(std::initializer_list<speaker_e> left_speakers) {
  speaker_set_t set = 0;
  for (speaker_e left : left_speakers) set |= speaker_bit(left) | speaker_bit(left + 1);
  return set;
}

// A further bit of a set: its height speakers hang on the side walls.
inline constexpr speaker_set_t kHeightsOnWalls = speaker_bit(kSpeakerCount);

constexpr bool has_speaker(speaker_set_t set, uint32_t speaker) { return (set & speaker_bit(speaker)) != 0; }

// The bed channel of a speaker that the set has.
constexpr uint32_t bed_index(speaker_set_t set, uint32_t speaker) {
  return static_cast<uint32_t>(std::popcount(set & (speaker_bit(speaker) - 1)));
}

constexpr uint32_t bed_size(speaker_set_t set) { return bed_index(set, kSpeakerCount); }

// A group mask has one bit per pair or single speaker, in the order above.
inline constexpr uint32_t kBedGroups512 = 1039;
inline constexpr uint32_t kBedGroups714 = 4383;

speaker_set_t speaker_set_from_groups(uint32_t groups, bool heights_on_walls = false);

// Each from 0 to 1: left to right, front to back, ear level to ceiling.
struct room_position_s {
  float x, y, z;
};

constexpr room_position_s room_position_from_q15(int32_t x, int32_t y, int32_t z) {
  return {static_cast<float>(x) * 0x1p-15f, static_cast<float>(y) * 0x1p-15f,
          static_cast<float>(z) * 0x1p-15f};
}

// Where a speaker stands among the others of `set`: some move to fill a gap that a neighbour leaves.
room_position_s speaker_position(speaker_set_t set, uint32_t speaker);

// Where a channel is heard that has no speaker of its own.
room_position_s phantom_position(uint32_t speaker);

// The speaker of a channel code, 1..17.
speaker_e speaker_from_channel_code(uint32_t code);

}  // namespace mivo
