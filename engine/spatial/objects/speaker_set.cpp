/*
 * Builds speaker sets from group masks and looks up where each speaker of a set stands. Positions
 * come from a fixed table indexed by speaker; a second table overrides an entry when a certain
 * neighbour is absent from the set. The wall flag travels inside the set as an extra bit, so a
 * lookup needs nothing but the set and the speaker. All tables are constant and no state is kept.
 */
#include "engine/spatial/objects/speaker_set.h"

#include <array>

namespace mivo {
namespace {

constexpr int32_t kMiddle = 16384, kFar = 32767;

// Q15.
struct Place {
  int32_t x, y, z;
};

// Indexed by speaker_e, so the rows must keep the order of that enum, and a new speaker needs its
// row at the same index.
constexpr Place kPlaces[kSpeakerCount] = {
    {0, 0, 0},
    {kFar, 0, 0},
    {kMiddle, 0, 0},  // front
    {-1, -1, -1},     // the LFE stands nowhere
    {0, kMiddle, 0},
    {kFar, kMiddle, 0},  // side
    {0, kFar, 0},
    {kFar, kFar, 0},
    {kMiddle, kFar, 0},  // back
    {5285, 0, 0},
    {27483, 0, 0},  // outer screen
    {0, 5285, 0},
    {kFar, 5285, 0},  // wide
    {7928, 0, kFar},
    {24840, 0, kFar},  // top front
    {7928, 7928, kFar},
    {24840, 7928, kFar},  // top forward
    {7928, kMiddle, kFar},
    {24840, kMiddle, kFar},  // top middle
    {7928, 24840, kFar},
    {24840, 24840, kFar},  // top rearward
    {7928, kFar, kFar},
    {24840, kFar, kFar},  // top back
    {11099, 0, 0},
    {21669, 0, 0},  // inner screen
    {0, 11099, 0},
    {kFar, 11099, 0},  // forward side
    {0, 21669, 0},
    {kFar, 21669, 0},  // rearward side
    {0, 27483, 0},
    {kFar, 27483, 0},  // far side
    {5285, kFar, 0},
    {27483, kFar, 0},  // outer back
    {11099, kFar, 0},
    {21669, kFar, 0},  // inner back
};

// `place` replaces the speaker's table entry only while `missing_neighbour` is not in the set.
struct Move {
  speaker_e speaker;
  speaker_e missing_neighbour;
  Place place;
};

// Without back speakers, for instance, the side pair goes to the rear corners, and without the
// inner screen pair the outer one moves inward from 0.16 to 0.24.
constexpr Move kMoves[] = {
    {kSpeakerSideLeft, kSpeakerBackLeft, {0, kFar, 0}},
    {kSpeakerSideRight, kSpeakerBackRight, {kFar, kFar, 0}},
    {kSpeakerOuterScreenLeft, kSpeakerInnerScreenLeft, {7928, 0, 0}},
    {kSpeakerOuterScreenRight, kSpeakerInnerScreenRight, {24840, 0, 0}},
    {kSpeakerFarSideLeft, kSpeakerRearwardSideLeft, {0, 24840, 0}},
    {kSpeakerFarSideRight, kSpeakerRearwardSideRight, {kFar, 24840, 0}},
    {kSpeakerInnerBackLeft, kSpeakerOuterBackLeft, {7928, kFar, 0}},
    {kSpeakerInnerBackRight, kSpeakerOuterBackRight, {24840, kFar, 0}},
};

room_position_s position_of(Place place, bool heights_on_walls) {
  // Only places above ear level are pushed to the nearer side wall; depth and height stay. `place`
  // is a copy, so the table is untouched.
  if (heights_on_walls && place.z > 0) place.x = place.x > kMiddle ? kFar : 0;
  return room_position_from_q15(place.x, place.y, place.z);
}

}  // namespace

speaker_set_t speaker_set_from_groups(uint32_t groups, bool heights_on_walls) {
  speaker_set_t set = heights_on_walls ? kHeightsOnWalls : 0;
  // Each turn uses up one bit of the mask but one or two speakers. Mask 1039 has bits 0 to 3 and
  // 10: left and right, centre, LFE, the side pair and the top middle pair, 8 speakers in all.
  // Bits beyond the last group are ignored.
  for (uint32_t speaker = 0; speaker < kSpeakerCount; groups >>= 1) {
    const bool is_single =
        speaker == kSpeakerCentre || speaker == kSpeakerLfe || speaker == kSpeakerBackCentre;
    if (groups & 1)
      set |= is_single ? speaker_bit(speaker) : speaker_pairs({static_cast<speaker_e>(speaker)});
    speaker += is_single ? 1 : 2;
  }
  return set;
}

room_position_s speaker_position(speaker_set_t set, uint32_t speaker) {
  for (const Move& move : kMoves) {
    // The wall flag can be left out, as all the moved places are at ear level.
    if (move.speaker == speaker && !has_speaker(set, move.missing_neighbour))
      return position_of(move.place, false);
  }
  return position_of(kPlaces[speaker], (set & kHeightsOnWalls) != 0);
}

// Takes no set, so no gap is filled here, and heights are put on the side walls.
room_position_s phantom_position(uint32_t speaker) { return position_of(kPlaces[speaker], true); }

speaker_e speaker_from_channel_code(uint32_t code) {
  static constexpr std::array kSpeakers = {
      kSpeakerLeft,         kSpeakerRight,         kSpeakerCentre,        kSpeakerLfe,
      kSpeakerSideLeft,     kSpeakerSideRight,     kSpeakerBackLeft,      kSpeakerBackRight,
      kSpeakerTopFrontLeft, kSpeakerTopFrontRight, kSpeakerTopMiddleLeft, kSpeakerTopMiddleRight,
      kSpeakerTopBackLeft,  kSpeakerTopBackRight,  kSpeakerWideLeft,      kSpeakerWideRight,
      kSpeakerLfe};
  // Codes start at 1, hence the shift. Codes 4 and 17 both give the LFE, and 0 or anything above
  // 17 falls back to the right wide speaker.
  return code >= 1 && code <= kSpeakers.size() ? kSpeakers[code - 1] : kSpeakerWideRight;
}

}  // namespace mivo
