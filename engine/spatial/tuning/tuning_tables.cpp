/*
 * Lays out the room's and the head's records in the caller's memory and fills them from the
 * fields. One function, carve_records, serves both to measure the memory and to divide it, so the
 * size and the layout follow the same steps. The header alone settles that layout; the fields then
 * supply the values, with Q15 words turned into floats and gains applied. The conversion relies on
 * tuning_fits having passed, because it writes arrays without comparing them with the tables'
 * sizes again.
 */
#include "engine/spatial/tuning/tuning_tables.h"

#include <cmath>
#include <span>

#include "engine/core/base/memory.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {
namespace {

using enum TuningId;

constexpr float kNegligibleFilterValue = 1e-6f;
// Widens the Q15 value, which stays below 1, to below 16: a stored 0.25 becomes 4.
constexpr float kSendNormalisationRange = 16;

// The tables start out cleared, so whatever the data leaves out is zero.
delay_bank_tuning_s* carve_delay_bank(Carver& carver, const tuning_header_s& header) {
  auto* room = carver.create<delay_bank_tuning_s>();
  // Carved even when `room` is null, so that a measuring pass counts the same pieces as a real
  // one.
  auto* reflections = carver.create<EarlyReflection>(header.reflection_count);
  if (room) room->reflections = reflections;
  return room;
}

source_renderer_tuning_s* carve_source_renderer(Carver& carver, const tuning_header_s& header) {
  auto* head = carver.create<source_renderer_tuning_s>();
  for (uint32_t ear = 0; ear < kEars; ++ear) {
    auto* weights = carver.create<BasisVector>(header.components);
    // Room for complex values is taken in any case, because the header does not tell which kind of
    // filter the data holds.
    auto* filters = carver.create<float>(size_t{2} * header.components * kBinStride);
    if (head) head->ears[ear] = {{}, weights, filters};
  }
  return head;
}

// The order of the pieces is part of the layout. A piece added here or in the two functions above
// enters tuning_tables_size by itself.
loaded_tuning_s carve_records(Carver& carver, const tuning_header_s& header) {
  delay_bank_tuning_s* room = carve_delay_bank(carver, header);
  return {carve_source_renderer(carver, header), room, header.version, header.second_version};
}

float power_of_two(uint32_t exponent) { return pow2(static_cast<int32_t>(exponent)); }

PerBin<float> same_for_all_bins(float gain) {
  PerBin<float> gains;
  gains.fill(gain);
  return gains;
}

// A scale vector is stored negated, since Q15 holds -1 and not +1.
PerBin<float> bin_scale(const TuningFields& fields, TuningId vector, TuningId exponent, float gain) {
  PerBin<float> scale = same_for_all_bins(gain);
  // Without a vector its exponent is ignored too, and the plain gain holds for all bins.
  if (!fields.has(vector)) return scale;
  const float range = power_of_two(fields[exponent].up_to(kMaxTuningCount));
  // The word 0x8000 is -1 and so becomes +1; with an exponent of 3 and a gain of 2 the bin's scale
  // is 16.
  for (uint32_t bin = 0; bin < kBinStride; ++bin) scale[bin] *= -fields[vector].q15(bin) * range;
  return scale;
}

// The span's length sets how many values are written, not the number of words.
void read_values(std::span<float> values, Words words, float gain = 1) {
  for (size_t i = 0; i < values.size(); ++i) values[i] = words.q15(i) * gain;
}

// Words come row by row: word 6 lands in matrix[1][2].
void read_matrix(RoomMatrix& matrix, Words words) {
  for (auto& row : matrix) read_values(row, words.take(kRoomChannels));
}

// The words come bin after bin; only whole bins count.
void read_grouped(float* table, Words words, uint32_t per_bin,
                  const PerBin<float>& scale = same_for_all_bins(1)) {
  // With no components per_bin is 0, and without that test the loop would never end. The bin is
  // not limited here; arrays_fit, or the size taken for a reflection, keeps it within the table.
  for (uint32_t bin = 0; per_bin != 0 && words.size() >= per_bin; ++bin) {
    const Words values = words.take(per_bin);
    // With two values a bin and four lanes, value 1 of bin 5 goes to (1 * 2 + 1) * 4 + 1 = 13.
    for (uint32_t i = 0; i < per_bin; ++i) table[grouped_index(bin, i, per_bin)] = values.q15(i) * scale[bin];
  }
}

uint32_t filter_exponent(const TuningFields& fields) {
  return fields[kFilterExponent].up_to(kMaxTuningExponent) +
         fields[kFilterScaleExponent].up_to(kMaxTuningCount);
}

// Needs reflection_count and the carved reflections in place. Both word lists advance by a fixed
// amount per tap, so every tap but the last must have its full filter and mix for the next to be
// read from the right place.
void convert_reflections(const TuningFields& fields, delay_bank_tuning_s& room) {
  Words filters = fields[kReflectionFilters], mixes = fields[kReflectionMixes];
  for (uint32_t tap = 0; tap < room.reflection_count; ++tap) {
    EarlyReflection& reflection = room.reflections[tap];
    reflection.delay = fields[kReflectionDelays].up_to(kMaxTuningCount, tap);
    read_grouped(reflection.filter.data(), filters.take(kComplexRowWords), 2);
    read_matrix(reflection.mix, mixes.take(kRoomMatrixWords));
  }
}

void convert_room(const TuningFields& fields, const tuning_header_s& header, delay_bank_tuning_s& room) {
  room.bins = header.room.bins;
  room.allpass_count = header.allpass_count;
  room.allpass_lines = header.room.allpass_lines;
  for (uint32_t stage = 0; stage < room.allpass_count; ++stage) {
    room.allpass_delays[stage] = fields[kAllpassDelays][stage];
    room.allpass_gains[stage] = fields[kAllpassGains].q15(stage);
  }
  // Negative modes become 0, which leaves diffused_channels at 1, so a config extracted from this
  // record agrees with the header's.
  room.diffusion_mode = std::max(fields[kDiffusionMode].q15(), 0.0f);

  room.feedback_slots = header.room.feedback_slots;
  for (uint32_t line = 0; line < kRoomChannels; ++line)
    room.feedback_delays[line] = fields[kFeedbackDelays].up_to(kMaxFeedbackDelay, line);
  read_matrix(room.feedback_matrix, fields[kFeedbackMatrix]);
  read_grouped(room.decay.data(), fields[kDecay], 2 * kRoomChannels);
  room.tail_delay = fields[kTailDelay].up_to(kMaxFeedbackDelay);
  read_grouped(room.tail_gains.data(), fields[kTailGains], kRoomChannels);

  room.input_slots = header.room.input_slots;
  // Must precede convert_reflections, which loops up to this count.
  room.reflection_count = header.reflection_count;
  convert_reflections(fields, room);

  // The scale goes to the ear filters alone; the decay and the tail gains are read as they stand.
  read_grouped(room.ear_filters.data(), fields[kEarFilters], 4 * kRoomChannels,
               bin_scale(fields, kEarFilterScale, kEarFilterScaleExponent, 1));
  room.filter_exponent = filter_exponent(fields);
}

// Fewer rows than components are spread evenly over the table.
void read_weights(std::span<BasisVector> weights, Words words, float gain) {
  // Guards the division below.
  if (words.size() == 0) return;
  // With 8 components and 72 words, two rows, the spacing is 8 * 36 / 72 = 4, so rows 0 and 4 are
  // filled and the rest stay zero. arrays_fit keeps the spacing from being 0, which would put
  // every row on top of the first.
  const size_t spacing = weights.size() * kBasisTerms / words.size();
  for (size_t row = 0; words.size() >= kBasisTerms; row += spacing)
    read_values(weights[row], words.take(kBasisTerms), gain);
}

// Reads components and weight_exponent from `head`, so convert_head has to set them first. Each
// right ear's id directly follows the left one's.
void convert_ears(const TuningFields& fields, source_renderer_tuning_s& head) {
  // The left ear's array decides for both ears, and real filters win if the data holds both kinds.
  const bool real = fields.has(kRealFilters);
  const float weight_gain = power_of_two(head.weight_exponent);
  const PerBin<float> scale = bin_scale(fields, kFilterScale, kFilterScaleExponent,
                                        power_of_two(fields[kFilterExponent].up_to(kMaxTuningExponent)));
  for (uint32_t ear = 0; ear < kEars; ++ear) {
    EarModel& model = head.ears[ear];
    read_weights({model.weights, head.components}, fields[kWeights + ear], weight_gain);
    read_values(model.path_polynomial, fields[kPathPolynomials + ear], weight_gain);
    // A complex bin holds two words per component. read_grouped treats them as separate values,
    // which puts four real parts before their four imaginary parts, as the records require.
    read_grouped(model.filters, fields[(real ? kRealFilters : kComplexFilters) + ear],
                 (real ? 1 : 2) * head.components, scale);
  }
  const std::span left_filters(head.ears[0].filters, size_t{head.components} * kBinStride);
  head.real_filters =
      real || std::ranges::all_of(left_filters, [](float x) { return std::abs(x) < kNegligibleFilterValue; });
}

// A short or missing array keeps the later words of the one before it.
void convert_room_scales(const TuningFields& fields, source_renderer_tuning_s& head) {
  // Declared outside the loop so that words carry over. If mode 1 gives six words, it has its own
  // bounds, while its stretch and all that follows come from mode 0.
  auto words = kUnitRoomScaleWords;
  for (uint32_t mode = 0; mode < kRenderModes; ++mode) {
    const Words given = fields[kRoomScales + mode];
    for (size_t i = 0; i < std::min(given.size(), words.size()); ++i) words[i] = given[i];
    head.default_scales[mode] = room_scale_from_words(words);
  }
  // The eight numbers of the shape are single values under consecutive ids.
  const auto shape = [&](uint32_t i) { return fields[kRoomShape + i].q15(); };
  head.room = {std::max(shape(0), 0.0f),
               std::max(shape(1), 0.0f),
               {shape(2), shape(3), shape(4)},
               {shape(5), shape(6), shape(7)}};
}

void convert_head(const TuningFields& fields, const tuning_header_s& header, source_renderer_tuning_s& head) {
  head.sample_rate = header.sample_rate;
  head.components = header.components;
  // Set before convert_ears, which turns it into the gain for the weights and the path
  // polynomials.
  head.weight_exponent = fields[kWeightExponent].up_to(kMaxTuningExponent);
  head.filter_exponent = filter_exponent(fields);
  convert_ears(fields, head);

  head.magnitude_ear_offset = fields[kMagnitudeEarOffset].q15();
  head.delay_model = {fields[kDelayModel].q15(), fields[kDelayModel + 1].q15()};
  head.level_model = {fields[kLevelModel].q15(), fields[kLevelModel + 1].q15()};

  head.phase_bins = header.phase_bins;
  // The cast needs no test, since phase_codes_fit refuses codes above kHold.
  for (uint32_t bin = 0; bin < head.phase_bins; ++bin)
    head.phase_codes[bin] = static_cast<PhaseCode>(fields[kPhaseCodes][bin]);
  // The span ends at the header's step count, so later steps stay zero.
  read_values({head.phase_steps.data(), header.phase_step_count}, fields[kPhaseSteps]);

  head.send_per_metre = fields[kSendPerMetre].q15();
  head.send_normalisation = fields[kSendNormalisation].q15() * kSendNormalisationRange;
  head.room_hold_slots = fields[kRoomHoldSlots].up_to(kMaxRoomHoldSlots);

  head.warps_cube_to_sphere = fields.flag(kWarpsCube, true);
  convert_room_scales(fields, head);
  head.gates_room = fields.flag(kGatesRoom);
  head.shapes_pan_law = fields.flag(kShapesPanLaw);
  head.rotates_panned = fields.flag(kRotatesPanned);
}

}  // namespace

// Word 7 is a plain exponent, not Q15: 0x4000 in word 6 is 0.5, and with an exponent of 3 the
// stretch is 4 metres. The inverse is a word of its own and is not worked out from the stretch.
// Callers must limit the exponent, as gains_stay_finite does.
RoomScale room_scale_from_words(const std::array<uint16_t, kRoomScaleWords>& words) {
  const auto q15 = [&](uint32_t i) { return from_q15(words[i]); };
  return {.bounds = {q15(0), q15(1), q15(2), q15(3), q15(4), q15(5)},
          .stretch = q15(6) * power_of_two(words[7]),
          .inverse_stretch = q15(8),
          .lateral = q15(9),
          .height = q15(10),
          .front = q15(11),
          .reference_distance = q15(12)};
}

size_t tuning_tables_size(const tuning_header_s& header) { return carved_size(carve_records, header); }

// `memory` must hold tuning_tables_size(header) bytes for the same header. The result points into
// it, so it has to outlive every use of the records.
loaded_tuning_s tuning_tables_convert(const TuningFields& fields, const tuning_header_s& header,
                                      void* memory) {
  Carver carver(memory);
  // All pieces are carved before anything is converted, because the converters write through the
  // pointers set here.
  const loaded_tuning_s loaded = carve_records(carver, header);
  convert_room(fields, header, *loaded.delay_bank);
  convert_head(fields, header, *loaded.source_renderer);
  return loaded;
}

}  // namespace mivo
