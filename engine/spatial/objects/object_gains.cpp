/*
 * Turns one metadata element into a gain for each bed channel, and returns the norm of those
 * gains. layout_fold chooses between two cores, object_gains_compute branches on the element's
 * type, and the helpers address a speaker directly, pan a position through the core's panner or
 * apply the mix's downmix levels. The second core has back speakers that the bed lacks, and
 * fold_backs moves their share to the sides. Gains are indexed by channel, so a speaker number is
 * only meaningful together with the speaker set of its core. The cores must be initialised before
 * any gains are computed.
 */
#include "engine/spatial/objects/object_gains.h"

#include <algorithm>
#include <cmath>

#include "engine/spatial/binaural/render_element.h"

namespace mivo {
namespace {

// `speaker` must belong to the core's set, which the callers establish with has_speaker before
// they get here.
BedGains only_on(const renderer_core_s& core, uint32_t speaker) {
  BedGains gains{};
  gains[bed_index(core.speakers, speaker)] = 1;
  return gains;
}

// A channel plays from its own speaker, or else as a point where that speaker would stand.
BedGains channel_gains(const renderer_core_s& core, const object_element_s& element) {
  const speaker_e speaker = speaker_from_channel_code(element.channel_code);
  // A missing LFE stays silent here instead of becoming a phantom point, whereas
  // downmix_channel_gains hands it to the front pair.
  if (!has_speaker(core.speakers, speaker))
    return speaker == kSpeakerLfe ? BedGains{} : position_pan(core.panner, phantom_position(speaker));

  const bool is_shaped = speaker != kSpeakerLfe && element.mix_entry == 0;
  const room_position_s position = core.panner.positions[bed_index(core.speakers, speaker)];
  return bed_gains_scaled(only_on(core, speaker),
                          is_shaped ? object_shaping_gain(core.shaping, position) : 1);
}

// Shares out a channel that the bed lacks among the speakers on its side of the room.
class SideDownmix {
 public:
  // `levels` is held by reference, so the mix must outlive this object. `is_right` is stored as 0
  // or 1 and added to a left speaker's number to reach the one on the channel's own side.
  SideDownmix(speaker_set_t speakers, const downmix_gains_s& levels, bool is_right)
      : speakers_(speakers), levels_(levels), side_(is_right) {}

  // `left` is the left speaker of the channel's pair.
  BedGains of(uint32_t left) {
    switch (left) {
      case kSpeakerSideLeft: feed(kSpeakerLeft, levels_.side_to_front); break;
      case kSpeakerBackLeft: feed_side_or_front(levels_.back_to_side); break;
      case kSpeakerWideLeft: feed(kSpeakerLeft, levels_.wide_to_front); break;
      case kSpeakerTopFrontLeft: feed_height(levels_.top_front); break;
      case kSpeakerTopBackLeft: feed_height(levels_.top_back); break;
      default: feed_height(levels_.top_middle);
    }
    return gains_;
  }

 private:
  bool has(speaker_e left) const { return has_speaker(speakers_, left + side_); }

  // Assigns rather than adds, so a second feed to the same speaker replaces the first. A speaker
  // that the bed lacks is skipped.
  void feed(speaker_e left, float gain) {
    if (has(left)) gains_[bed_index(speakers_, left + side_)] = gain;
  }

  // Without sides both losses apply: a gain of 0.5 and a side_to_front of 0.5 reach the front as
  // 0.25.
  void feed_side_or_front(float gain) {
    feed(kSpeakerSideLeft, gain);
    if (!has(kSpeakerSideLeft)) feed(kSpeakerLeft, gain * levels_.side_to_front);
  }

  void feed_height(const height_downmix_s& height) {
    // The first match decides: top middle speakers take the height alone, then a bed with backs
    // shares it over three floor speakers, and any other bed uses its sides or front.
    if (has(kSpeakerTopMiddleLeft)) {
      feed(kSpeakerTopMiddleLeft, levels_.top_to_top_middle);
    } else if (has(kSpeakerBackLeft)) {
      feed(kSpeakerLeft, height.to_front);
      feed(kSpeakerSideLeft, height.to_side);
      feed(kSpeakerBackLeft, height.to_back);
    } else {
      feed_side_or_front(height.to_side_without_backs);
      // On a bed without sides the line above has already written the front gain, and feeding 0
      // here would erase it.
      if (height.to_front_without_backs != 0) feed(kSpeakerLeft, height.to_front_without_backs);
    }
  }

  speaker_set_t speakers_;
  const downmix_gains_s& levels_;
  uint32_t side_;
  BedGains gains_{};
};

BedGains on_front_pair(speaker_set_t speakers, float gain) {
  BedGains gains{};
  // The speaker numbers serve as channel indexes without bed_index, which relies on left and right
  // having the same number in both.
  if (has_speaker(speakers, kSpeakerLeft)) gains[kSpeakerLeft] = gains[kSpeakerRight] = gain;
  return gains;
}

// The nearest speakers to a position, each at a step of the downmix ladder, at unit energy.
BedGains neighbour_gains(const renderer_core_s& core, speaker_e speaker) {
  static constexpr float kSteps[] = {0,          0.2884032f, 0.3548134f, 0.4365158f, 0.5011872f,
                                     0.5370318f, 0.6606935f, 0.7079458f, 0.8128305f, 1};
  BedGains gains = position_pan(core.panner, phantom_position(speaker));
  // Each gain moves to the closest step, so anything below about 0.144 becomes 0. A pan of 0.924
  // and 0.383 becomes 1 and 0.3548, with a norm of 1.061, and ends as 0.942 and 0.334.
  for (float& gain : gains)
    gain = std::ranges::min(kSteps, {}, [=](float step) { return std::abs(step - gain); });
  const float norm = bed_gains_norm(gains);
  // A silent pan has norm 0 and is returned as it is, which avoids dividing by 0.
  return norm > 0 ? bed_gains_scaled(gains, 1 / norm) : gains;
}

BedGains downmix_channel_gains(const renderer_core_s& core, const object_element_s& element,
                               const metadata_decoded_mix_s& mix) {
  const speaker_e speaker = speaker_from_channel_code(element.channel_code);
  if (has_speaker(core.speakers, speaker)) return only_on(core, speaker);
  // The LFE has to leave before the left and right arithmetic below, since it belongs to no pair.
  if (speaker == kSpeakerLfe) return on_front_pair(core.speakers, mix.downmix.lfe_to_front);

  // From the wides on, the left speaker of a pair has the odd number.
  const bool is_right = (speaker % 2 == 1) == (speaker < kSpeakerWideLeft);
  // `is_right` counts as 1 in the subtraction, which turns a right speaker's number into that of
  // its left partner. The centre has no partner and is handled apart.
  const BedGains gains = speaker == kSpeakerCentre
                             ? on_front_pair(core.speakers, mix.downmix.centre_to_front)
                             : SideDownmix(core.speakers, mix.downmix, is_right).of(speaker - is_right);
  // The neighbours only set the direction. Their unit energy is scaled by the norm of the downmix
  // gains, so two gains of 0.5 give a total of 0.707 either way.
  return mix.downmix_to_neighbours ? bed_gains_scaled(neighbour_gains(core, speaker), bed_gains_norm(gains))
                                   : gains;
}

BedGains layout_speaker_gains(const renderer_core_s& core, const object_element_s& element,
                              const metadata_decoded_mix_s& mix) {
  const LayoutFamily family = layout_family(element.layout_family());
  const auto speakers = static_cast<uint32_t>(family.positions.size());
  // A number below first_speaker wraps round to a huge unsigned value, so the single comparison
  // below rejects numbers on both sides of the family's range.
  const uint32_t index = element.speaker_number - family.first_speaker;
  if (index >= speakers) return {};

  const auto [x, y, z] = family.positions[index];
  const bool is_shaped = mix.entry_state != kMixEntriesNeutral && element.mix_entry == 0;
  return bed_gains_scaled(position_pan(core.panner, room_position_from_q15(x, y, z)),
                          is_shaped ? layout_row_factor(speakers, index, core.shaping.layout_rear_db) : 1);
}

void core_init(renderer_core_s& core, speaker_set_t speakers, grid_weights_s* grid) {
  core.speakers = speakers;
  core.shaping = {};
  object_panner_init(&core.panner, speakers, grid);
}

// A bed with surrounds but neither back nor wide speakers.
bool can_fold(speaker_set_t speakers) {
  return has_speaker(speakers, kSpeakerSideLeft) && !has_speaker(speakers, kSpeakerBackCentre) &&
         !(speakers & speaker_pairs({kSpeakerBackLeft, kSpeakerWideLeft}));
}

speaker_set_t with_backs(speaker_set_t speakers) { return speakers | speaker_pairs({kSpeakerBackLeft}); }

BedGains fold_backs(const renderer_core_pair_s& cores, const BedGains& wide, mix_mode_e mode) {
  const speaker_set_t from = cores.with_backs.speakers, to = cores.bed.speakers;
  BedGains gains{};
  for (uint32_t speaker = 0; speaker < kSpeakerCount; ++speaker) {
    // The two sets can number the same speaker differently, so each side uses its own bed_index.
    // The backs are not in `to` and are left for the lines below.
    if (has_speaker(to, speaker)) gains[bed_index(to, speaker)] = wide[bed_index(from, speaker)];
  }
  // The squares add up to 1: 0.75 + 0.25. A left back gain of 1 thus adds 0.866 to the left side
  // and 0.5 to the right.
  constexpr std::pair kLeaning(0.8660254f, 0.5f);  // three quarters of the power, and one
  const auto [own, other] = mode == kMixModeOwnSide ? std::pair(1.0f, 0.0f) : kLeaning;
  const float left = wide[bed_index(from, kSpeakerBackLeft)],
              right = wide[bed_index(from, kSpeakerBackRight)];
  // Adds to what the sides already hold. With own-side folding, a side gain of 0.6 and a back gain
  // of 0.8 make 1.4, so the norm can change in the fold.
  gains[bed_index(to, kSpeakerSideLeft)] += own * left + other * right;
  gains[bed_index(to, kSpeakerSideRight)] += other * left + own * right;
  return gains;
}

}  // namespace

renderer_grids_s renderer_grids_carve(Carver& carver, uint32_t speaker_groups) {
  const speaker_set_t speakers = speaker_set_from_groups(speaker_groups);
  grid_weights_s* bed = panning_grid_carve(carver, speakers);
  // Uses the same test as renderer_cores_init, so a core with backs and its grid exist for the
  // same beds.
  return {bed, can_fold(speakers) ? panning_grid_carve(carver, with_backs(speakers)) : nullptr};
}

void renderer_cores_init(renderer_core_pair_s* cores, uint32_t speaker_groups, renderer_grids_s grids) {
  const speaker_set_t speakers = speaker_set_from_groups(speaker_groups);
  core_init(cores->bed, speakers, grids.bed);
  cores->can_fold = can_fold(speakers);
  // Without folding, this core stays uninitialised and must not be read; `can_fold` guards it.
  if (cores->can_fold) core_init(cores->with_backs, with_backs(speakers), grids.with_backs);
}

float object_gains_compute(const renderer_core_s& core, const object_element_s& element,
                           const metadata_decoded_mix_s& mix, BedGains& gains) {
  if (!element.active) {
    gains = {};
  } else if (element.type == kElementPoint || element.type == kElementSized) {
    // object_point_pan applies the element's gain itself. The other branches have to multiply it
    // in, and doing so here would count it twice.
    gains = object_point_pan(core.panner, core.shaping, element);
  } else if (element.type == kElementChannel) {
    gains = bed_gains_scaled(channel_gains(core, element), element_gain(element));
  } else if (element.type == kElementChannelWithDownmix) {
    gains = bed_gains_scaled(downmix_channel_gains(core, element, mix), element_gain(element));
  } else if (element.is_layout_speaker()) {
    gains = bed_gains_scaled(layout_speaker_gains(core, element, mix), element_gain(element));
  }
  return bed_gains_norm(gains);
}

float sized_object_gains_compute(const renderer_core_s& core, const object_element_s& element,
                                 BedGains& gains) {
  gains = element.active && element.type == kElementSized
              ? object_point_pan(core.panner, core.shaping, element)
              : BedGains{};
  return bed_gains_norm(gains);
}

float layout_fold(const renderer_core_pair_s& cores, const object_element_s& element,
                  const metadata_decoded_mix_s& mix, BedGains& gains) {
  // An unplaced element has to leave the caller's gains alone. On the folding path they would be
  // overwritten with the zeros that `wide` starts from.
  if (!cores.can_fold || mix.mode <= kMixModePlain || element.type == kElementUnplaced)
    return object_gains_compute(cores.bed, element, mix, gains);
  BedGains wide{};
  const float norm = object_gains_compute(cores.with_backs, element, mix, wide);
  gains = fold_backs(cores, wide, mix.mode);
  return norm;
}

}  // namespace mivo
