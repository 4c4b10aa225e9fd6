/*
 * Reads a packed tuning image, a fixed sequence of 16-bit words, into the fields and header that
 * the conversion works from. A cursor takes the words in order, folds them into a check word and
 * notes missing or out-of-range ones. The counts come first because they size what follows.
 * Checking and unpacking both make the whole walk; unpacking then converts the fields and settles
 * the form of the filters. The fields point into the caller's bytes, which must stay in place
 * until the conversion is done.
 */
#include "engine/spatial/tuning/tuning_image.h"

#include <cmath>
#include <optional>

#include "engine/spatial/tuning/tuning_tables.h"

namespace mivo {
namespace {

using enum TuningId;

constexpr uint16_t kImageMagic = 0x7072;
constexpr float kNegligibleImaginaryPart = 1e-6f;

struct Image {
  TuningFields fields;
  tuning_header_s header;
};

// Walks an image, noting whether every word was there and in its range.
struct ImageCursor {
  Words unread;
  Image image{};
  uint16_t check = kTuningCheckSeed;
  bool is_sound = true;

  // Does not stop at a fault: words past the end read as zeros, and is_sound remembers that they
  // were missing until read_image looks at it. The limit is inclusive.
  Words words(size_t count, uint32_t limit = UINT16_MAX) {
    const Words taken = unread.take(count);
    check ^= taken.folded();
    is_sound = is_sound && taken.size() == count;
    for (size_t i = 0; i < taken.size(); ++i) is_sound = is_sound && taken[i] <= limit;
    return taken;
  }
  uint32_t word(uint32_t limit = UINT16_MAX) { return words(1, limit)[0]; }

  void field(TuningId id, size_t count = 1, uint32_t limit = UINT16_MAX) {
    image.fields.set(id, words(count, limit));
  }
  void fields(TuningId first, uint32_t ids, size_t count = 1) {
    for (uint32_t i = 0; i < ids; ++i) field(first + i, count);
  }
  void flag(TuningId id) { image.fields.set_flag(id, word() != 0); }
};

void read_counts(ImageCursor& in) {
  tuning_header_s& header = in.image.header;
  // A larger count is cut to kBins and the image goes on, whereas the counts below clear is_sound
  // when they exceed their limits.
  header.room.bins = std::min(in.word(), kBins);
  header.allpass_count = in.word(kMaxAllpassStages);
  header.reflection_count = in.word(kMaxTuningCount);
  header.room.input_slots = in.word(kMaxTuningCount);
  header.room.feedback_slots = in.word(kMaxFeedbackSlots);
  header.phase_bins = in.word(kBins);
  header.phase_step_count = in.word(kBins);
  header.components = in.word(kBasisTerms);
}

void read_room_section(ImageCursor& in) {
  tuning_header_s& header = in.image.header;
  const size_t bins = header.room.bins, taps = header.reflection_count;
  in.field(kFilterExponent, 1, kMaxTuningExponent);
  in.field(kAllpassDelays, header.allpass_count, kMaxAllpassDelay);
  in.field(kAllpassGains, header.allpass_count);
  in.field(kDiffusionMode);
  in.field(kEarFilters, bins * 4 * kRoomChannels);
  in.field(kFeedbackDelays, kRoomChannels, kMaxFeedbackDelay);
  in.field(kTailDelay, 1, kMaxFeedbackDelay);
  in.field(kDecay, bins * 2 * kRoomChannels);
  in.field(kFeedbackMatrix, kRoomMatrixWords);
  in.field(kTailGains, bins * kRoomChannels);
  in.field(kReflectionDelays, taps, kMaxTuningCount);
  in.field(kReflectionFilters, taps * kComplexRowWords);
  in.field(kReflectionMixes, taps * kRoomMatrixWords);

  // The room is sized by the sum of the stages' delays: 2, 3 and 4 make 9 lines.
  for (uint32_t stage = 0; stage < header.allpass_count; ++stage)
    header.room.allpass_lines += in.image.fields[kAllpassDelays][stage];
  header.room.diffused_channels = diffused_channels(in.image.fields[kDiffusionMode].q15());
}

void read_head_section(ImageCursor& in) {
  tuning_header_s& header = in.image.header;
  // The word holds half the rate, so 48000 is stored as 24000 and fits 16 bits.
  header.sample_rate = 2 * in.word();
  in.field(kWeightExponent, 1, kMaxTuningExponent);
  in.fields(kWeights, kEars, size_t{header.components} * kBasisTerms);
  in.fields(kPathPolynomials, kEars, kBasisTerms);
  in.fields(kComplexFilters, kEars, size_t{header.components} * kComplexRowWords);
  in.field(kPhaseCodes, header.phase_bins);
  in.field(kPhaseSteps, header.phase_step_count);
  in.field(kMagnitudeEarOffset);
  in.fields(kDelayModel, 2);
  in.fields(kLevelModel, 2);
  in.field(kSendPerMetre);
  in.field(kSendNormalisation);
  in.flag(kWarpsCube);
  in.field(kRoomHoldSlots, 1, kMaxRoomHoldSlots);
  in.fields(kRoomScales, kRenderModes, kRoomScaleWords);
}

void read_second_form(ImageCursor& in) {
  in.fields(kRoomShape, kRoomShapeWords);
  for (const TuningId id : {kShapesPanLaw, kGatesRoom, kRotatesPanned}) in.flag(id);
}

std::optional<Image> read_image(Words words) {
  const Words opening = words.take(2);
  if (opening[0] != kImageMagic) return std::nullopt;
  const uint16_t check = opening[1];

  ImageCursor in{words};
  // Unlike the two opening words, these count towards the check word, the spare one included.
  const Words sections = in.words(3);  // the room's, the head's, and a spare word
  if (sections[0] != 1 || sections[1] != 1) return std::nullopt;
  read_counts(in);
  read_room_section(in);
  read_head_section(in);

  // Only the check word tells the forms apart.
  const bool is_second_form = in.check != check;
  // Up to here exactly the first form's words have been folded in, so a match means that form.
  // Otherwise the second form's extra words are added and the check is compared again below, where
  // a mismatch is final.
  if (is_second_form) read_second_form(in);
  tuning_header_s& header = in.image.header;
  header.version = header.second_version = is_second_form ? 2 : 1;

  if (!in.is_sound || in.check != check || header.components == 0 || !tuning_fits(in.image.fields, header))
    return std::nullopt;
  return in.image;
}

// An image always stores complex filters; where they are real, only the real parts are kept.
void settle_filter_form(source_renderer_tuning_s& head) {
  // The number of real parts for one ear; the imaginary parts take as much room again.
  const size_t half = size_t{head.components} * kBinStride;
  // Each block has kLanes real parts followed by kLanes imaginary ones. With four lanes, i = 5 is
  // the second real part of the second block, and its imaginary part lies four floats further on.
  const auto real_part = [](size_t i) { return i / kLanes * kSplitBlock + i % kLanes; };
  head.real_filters = true;
  for (size_t i = 0; i < half; ++i)
    if (std::abs(head.ears[0].filters[real_part(i) + kLanes]) > kNegligibleImaginaryPart)
      head.real_filters = false;
  if (!head.real_filters) return;

  for (const EarModel& ear : head.ears) {
    // Packing in place relies on the ascending order: a real part never lies before the place it
    // moves to, so none is overwritten before it is read.
    for (size_t i = 0; i < half; ++i) ear.filters[i] = ear.filters[real_part(i)];
    std::fill_n(ear.filters + half, half, 0.0f);
  }
}

}  // namespace

// `bytes` and `config` are written only when the image is valid.
tuning_result_e tuning_image_check(Words image, uint64_t* bytes, delay_bank_config_s* config) {
  const std::optional<Image> read = read_image(image);
  if (!read) return kTuningInvalid;
  *bytes = tuning_tables_size(read->header);
  if (config) *config = read->header.room;
  return kTuningValid;
}

tuning_result_e tuning_image_unpack(Words image, uint32_t requested_rate, void* memory,
                                    loaded_tuning_s* loaded) {
  const std::optional<Image> read = read_image(image);
  if (!read || !tuning_serves_rate(read->header.sample_rate, requested_rate)) return kTuningInvalid;
  *loaded = tuning_tables_convert(read->fields, read->header, memory);
  // Has to follow the conversion, which supplies the source renderer. The first mode gets this
  // fixed scale whatever the image's own words say.
  loaded->source_renderer->default_scales[0] = room_scale_from_words(kUnitRoomScaleWords);
  settle_filter_form(*loaded->source_renderer);
  return kTuningValid;
}

}  // namespace mivo
