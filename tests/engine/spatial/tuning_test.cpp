/*
 * Checks how tunings are loaded, refused and unpacked, along with the shape of the committed ones.
 * Input comes in two encodings: payloads of tagged records, put together with the builder header,
 * and images, whose words have fixed places and are laid out by `image`. Both open with a tag and
 * an XOR check over the words that follow. A Tuning made from one payload, or from a list of
 * pieces, keeps the results of a query and of a load, and the tests then read its versions, room
 * and head.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "engine/spatial/tuning/tuning_configurator.h"
#include "tests/engine/spatial/tuning_builder.h"

namespace {

using namespace mivo;
using namespace test;

// Version 1.4.0 in two packings: 0x404000 as a loaded tuning reports it, 0x0900 as a record's word
// carries it.
constexpr uint32_t kVersion140 = 1 << 22 | 4 << 12;
constexpr uint16_t kVersionWord140 = 1 << 11 | 4 << 6;

// Gives every word its own value, so a converted number tells where it came from: with `first` at
// 1, word i holds i + 1, and from_q15(84) can only be word 83.
Payload counting(size_t count, uint16_t first = 1) {
  Payload words(count);
  std::iota(words.begin(), words.end(), first);
  return words;
}

delay_bank_config_s config_of(const Tuning& tuning) {
  delay_bank_config_s config;
  delay_bank_config_extract(tuning.room, &config);
  return config;
}

// A refusal has to show in the query as well as in the load, and must leave nothing half filled:
// no bytes asked for, null parts and zero versions.
void expect_refused(const Tuning& tuning) {
  EXPECT_EQ(tuning.query_result, kTuningInvalid);
  EXPECT_EQ(tuning.bytes, 0u);
  EXPECT_EQ(tuning.result, kTuningInvalid);
  EXPECT_TRUE(!tuning.head && !tuning.room && tuning.version == 0 && tuning.second_version == 0);
}

TEST(Tuning, CommittedResourcesHaveTheirShapeAndFitTheHost) {
  const Tuning& headphones = headphone_tuning();
  EXPECT_EQ(config_of(headphones), (delay_bank_config_s{6, 19, 17, 1, 77}));
  EXPECT_EQ(headphones.room->reflection_count, 6u);
  EXPECT_EQ(headphones.head->components, 10u);
  EXPECT_TRUE(headphones.head->real_filters && !headphones.head->gates_room);

  for (uint32_t rate : kBaseRates) {
    const Tuning& speakers = speaker_tuning(rate);
    EXPECT_EQ(speakers.head->sample_rate, rate);
    EXPECT_EQ(speakers.head->components, 36u);
    EXPECT_TRUE(!speakers.head->real_filters && speakers.head->gates_room);
    EXPECT_TRUE(speakers.version == kVersion140 && speakers.second_version == kVersion140);
    EXPECT_LE(std::max(speakers.bytes, headphones.bytes), 136064u);
  }
}

// One flipped bit always changes the XOR, and at index 0 it turns the check tag 0x8042 into
// 0x8052. A cut shows only if the dropped words do not XOR to zero, which holds for these records:
// without its last word the payload is off by 9. Keep that in mind when changing them.
TEST(TuningPayload, AnyChangedWordOrCutIsRefused) {
  const Payload payload = small_payload(array(17, {1, 1, 1, 1}) + flag(60, true) + value(46, 9));
  ASSERT_EQ(Tuning(payload).result, kTuningValid);
  for (size_t i = 0; i < payload.size(); ++i) {
    SCOPED_TRACE(i);
    Payload changed = payload;
    changed[i] ^= 0x0010;
    expect_refused(Tuning(changed));
    expect_refused(Tuning(Payload(payload.begin(), payload.begin() + i)));
  }
}

// `first` has 8 words and `second` 10, the last four being array elements. The loop therefore cuts
// at 0 to 13, and the cut at 13 even parts the array's id from its count.
TEST(TuningPayload, SegmentsAndPiecesFormOneSequence) {
  const Payload first = small_payload(value(46, 1)), second = segment(value(46, 7) + array(17, {1, 0, 1, 0}));
  const Payload whole = first + second;
  const auto cut_at = [&](size_t i) {
    return std::vector<Payload>{{whole.begin(), whole.begin() + i}, {whole.begin() + i, whole.end()}};
  };
  // Only an array's elements have to stay with their count.
  for (size_t i = 0; i < whole.size() - 4; ++i) {
    const Tuning tuning(cut_at(i));
    ASSERT_EQ(tuning.result, kTuningValid) << i;
    // Both segments set record 46; the later 7 wins over the 1.
    EXPECT_EQ(tuning.head->room_hold_slots, 7u);
  }
  // Cut at 16, the array has two elements in each piece.
  expect_refused(Tuning(cut_at(whole.size() - 2)));
  // A record ahead of the first check record is covered by no check.
  expect_refused(Tuning(flag(60, true) + whole));
  expect_refused(Tuning(std::vector<Payload>{}));
  // Eight pieces are the most that one tuning may have.
  expect_refused(Tuning(std::vector<Payload>(9, first)));
  EXPECT_EQ(Tuning(std::vector<Payload>(8, first)).result, kTuningValid);
  // An empty piece after `first` ends the sequence, so the 7 in `second` goes unread and the 1
  // stays. As the very first piece, in the cut at 0 above, an empty one is passed over.
  EXPECT_EQ(Tuning(std::vector<Payload>{first, {}, second}).head->room_hold_slots, 1u);
}

TEST(TuningPayload, RefusesWhatTheRenderersCannotHold) {
  const Payload lines = value(6, 5) + value(7, 9) + value(4, 2) + value(5, 1) + value(8, 2) + value(9, 1);
  const Payload limits = lines + array(13, {2, 1}) + array(17, {9, 9, 9, 9}) + value(18, 8) + array(22, {4}) +
                         array(36, {1, 2}) + array(16, Payload(1280)) + array(28, Payload(72));
  // These records sit right at the edge of what loads, so each case below needs only one more
  // step: a tap of 10 for 9, or 1296 words for 1280.
  ASSERT_EQ(Tuning(small_payload(limits)).result, kTuningValid);

  const std::pair<const char*, Payload> cases[] = {
      {"all-pass without delay", array(13, {0, 1})},
      {"all-passes beyond their lines", array(13, {2, 2})},
      {"feedback tap", array(17, {9, 9, 9, 10})},
      {"tail tap", value(18, 9)},
      {"reflection tap", array(22, {5})},
      {"megabytes of reflections", value(5, 32767)},
      {"more phase codes than steps", array(36, {1, 1})},
      {"unknown phase code", array(36, {1, 3})},
      {"ear filters", array(16, Payload(1296))},
      {"decay", array(19, Payload(648))},
      {"tail gains", array(21, Payload(324))},
      {"reflection filters", array(23, Payload(308))},
      {"weights", array(28, Payload(108))},
      {"complex filters", array(33, Payload(324))},
      {"real filters", array(34, Payload(162))},
      {"scale exponent", value(74, 200)},
      {"stretch exponent", array(49, {0, 0, 0, 0, 0, 0, 1, 200})},
      {"negative normalisation", value(44, kQ15MinusOne)},
      {"array as a flag", flag(16, true)},
      {"value without its word", {0x8000 | 46}},
      {"array beyond the end", {0xC000 | 14, 3, 0, 0}},
  };
  // The case follows `limits` in the same segment, so its record replaces the earlier one of that
  // id. small_payload computes the check over the result, hence the refusal has to come from the
  // record itself and not from a wrong check word.
  for (const auto& [name, records] : cases) {
    SCOPED_TRACE(name);
    expect_refused(Tuning(small_payload(limits + records)));
  }
}

// Record 1 here replaces the 1.2.0 of the small payload. 1.4.0 loads only together with record 71.
// Record 72 passes with 999, 999, 3999 but not with 1000 as its first word, nor as 0, 9, 0.
TEST(TuningPayload, VersionsAndUnknownRecords) {
  const struct {
    Payload records;
    uint32_t result;
  } cases[] = {
      {value(1, kVersionWord140), kTuningInvalid},
      {value(1, kVersionWord140) + value(71, kVersionWord140), kTuningValid},
      {array(72, {999, 999, 3999}), kTuningValid},
      {array(72, {1000, 0, 0}), kTuningInvalid},
      {array(72, {0, 9, 0}), kTuningInvalid},
      {value(1, 0) + array(2, {1, 2, 4000}), kTuningValid},
      {array(75, {1, 2, 3}) + flag(300, true), kTuningHasUnknownRecords},
  };
  for (const auto& [records, result] : cases) {
    const Tuning tuning(small_payload(records));
    EXPECT_EQ(tuning.query_result, result);
    EXPECT_EQ(tuning.result, result);
    // Unknown records change the result but do not stop the load: head and room are still there.
    EXPECT_EQ(tuning.head && tuning.room, result != kTuningInvalid);
  }
  EXPECT_EQ(Tuning(small_payload(value(10, 0))).result, kTuningInvalid);
}

// Records 69 and 70 spell out a rate as hundreds and a remainder: 460 * 100 + 34 = 46034. A
// remainder of 100 does not count, so 441 stays 44100 and serves 88200, its double.
TEST(TuningPayload, ServesMultiplesOfItsRate) {
  const struct {
    Payload records;
    uint32_t requested;
    bool served;
  } cases[] = {
      {value(25, 1), 64000, true},
      {value(25, 1), 96000, false},
      {value(25, 2), 48000, false},
      {value(25, 9), 192000, true},
      {value(69, 0), 0, false},
      {value(69, 460) + value(70, 34), 46034, true},
      {value(69, 441) + value(70, 100), 88200, true},
  };
  for (const auto& [records, requested, served] : cases) {
    const Payload payload = small_payload(records);
    const void* bytes = payload.data();
    // The size is in bytes, and each word has two.
    const uint64_t size = 2 * payload.size();
    DirtyBlock memory(Tuning(payload).bytes);
    loaded_tuning_s loaded;
    EXPECT_EQ(tuning_configurator_run({&bytes, &size, 1}, requested, memory.get(), &loaded) == kTuningValid,
              served)
        << requested;
  }
}

TEST(TuningPayload, ConvertsAndScalesItsTables) {
  const Payload scale = {kQ15MinusOne, 0, 0, 0, 0, kQ15Half};
  const Payload room = value(3, 80) + value(4, 9) + value(15, kQ15Half) + array(16, counting(6 * 16 + 3)) +
                       array(67, scale) + value(73, 2);
  const Payload head = value(10, 4) + value(26, 3) + array(27, counting(72)) + value(12, 1) +
                       array(34, counting(6 * 4)) + array(68, scale) + value(74, 1) +
                       array(47, {1, 2, 3, 4, 5, 6, kQ15Half, 3, 9, 10, 11, 12, 13}) + array(49, {20});
  const Tuning tuning(small_payload(room + head));
  ASSERT_EQ(tuning.result, kTuningValid);
  EXPECT_EQ(config_of(tuning), (delay_bank_config_s{0, 0, 0, 4, 77}));

  // Bin 5 is the second lane of the second group.
  EXPECT_EQ(tuning.room->ear_filters[4 * 3], from_q15(4) * 4);
  // Each group has 16 values of four lanes, 64 floats. Bin 5, value 3 is thus at 64 + 4 * 3 + 1,
  // and comes from word 5 * 16 + 3, which holds 84.
  EXPECT_EQ(tuning.room->ear_filters[64 + 4 * 3 + 1], from_q15(5 * 16 + 4) * -2);
  // Bin 6 would begin with the three words left over after six full bins; an incomplete bin is not
  // taken.
  EXPECT_EQ(tuning.room->ear_filters[64 + 2], 0);

  const EarModel& left = tuning.head->ears[0];
  EXPECT_TRUE(tuning.head->real_filters);
  // Four real components make groups of 16 floats. Component 2 of bin 5 is word 5 * 4 + 2, which
  // holds 23.
  EXPECT_EQ(left.filters[16 + 4 * 2 + 1], from_q15(5 * 4 + 3) * -2);
  EXPECT_EQ(left.weights[1][0], 0);
  EXPECT_EQ(left.weights[2][35], from_q15(72) * 8);

  const RoomScale& last = tuning.head->default_scales[3];
  // Record 49 brings a single word, 20, which replaces only the first bound. The rest comes from
  // record 47: the stretch is a half times 2^3 = 4, and the distance is its thirteenth word.
  EXPECT_TRUE(last.bounds[0] == from_q15(20) && last.stretch == 4 && last.reference_distance == from_q15(13));
}

// Two bins, one all-pass of three slots, one reflection and one component.
Payload image(bool second_form, uint16_t imaginary_part, uint16_t reflection_delay = 4) {
  const Payload counts = {1, 1, 0, 2, 1, 1, 5, 9, 2, 1, 1};
  const Payload room = Payload{1, 3, kQ15Half, kQ15Half} + counting(32) + Payload{9, 8, 7, 6, 2} +
                       counting(16) + counting(16, 100) + counting(8) + Payload{reflection_delay} +
                       counting(154) + counting(16);
  Payload filters(154);
  filters[2 * 5] = kQ15Quarter;
  // The very last imaginary part. A single nonzero word here is enough to make the filters
  // complex.
  filters[2 * 76 + 1] = imaginary_part;
  Payload scales;
  for (int mode = 0; mode < 4; ++mode) scales = scales + counting(13);
  const Payload head = Payload{22050, 2} + counting(72) + counting(72, 200) + filters + filters +
                       Payload{1, 0, kQ15Half, 1, 2, 3, 4, 5, 6, kQ15Quarter, 0, 33} + scales;
  const Payload body = counts + room + head + (second_form ? counting(8) + Payload{0, 1, 0} : Payload{});
  // The check covers the body only, so it is computed after the second form's eleven extra words
  // are in.
  return Payload{0x7072, check_word(body)} + body;
}

TEST(TuningImage, UnpacksBothForms) {
  for (const bool second_form : {false, true}) {
    const Tuning tuning(image(second_form, second_form ? kQ15Half : 0));
    ASSERT_EQ(tuning.result, kTuningValid);
    EXPECT_TRUE(tuning.version == 1u + second_form && tuning.second_version == tuning.version);
    EXPECT_EQ(config_of(tuning), (delay_bank_config_s{3, 5, 9, 4, 2}));
    // The matrix words count from 100, row by row: 100 + 4 + 2 = 106.
    EXPECT_EQ(tuning.room->feedback_matrix[1][2], from_q15(106));
    // Bin 5 is lane 1 of group 1, and imaginary parts follow the four real ones: 8 + 4 + 1. Its
    // word is 2 * 5 + 1, which holds 12.
    EXPECT_EQ(tuning.room->reflections[0].filter[8 + 4 + 1], from_q15(12));

    const source_renderer_tuning_s& head = *tuning.head;
    // The image stores half the rate, 22050.
    EXPECT_EQ(head.sample_rate, 44100u);
    EXPECT_EQ(head.ears[1].path_polynomial[0], from_q15(236) * 4);
    EXPECT_EQ(head.real_filters, !second_form);
    // Real filters have four floats in a group, so bin 5 is at 4 + 1 = 5; complex ones have eight,
    // which puts its real part at 8 + 1 = 9. The other index must then read zero.
    EXPECT_EQ(head.ears[1].filters[second_form ? 9 : 5], 0.5f);
    EXPECT_EQ(head.ears[1].filters[second_form ? 5 : 9], 0);
    EXPECT_TRUE(head.send_normalisation == 4 && !head.warps_cube_to_sphere && head.room_hold_slots == 33);
    EXPECT_FLOAT_EQ(head.default_scales[0].stretch, 1.7337646f);
    EXPECT_EQ(head.default_scales[1].front, from_q15(12));
    EXPECT_EQ(head.gates_room, second_form);
    EXPECT_EQ(head.room.size[2], second_form ? from_q15(8) : 0);
  }
}

TEST(TuningImage, DamagedOnesAreRefused) {
  const Payload good = image(true, 0);
  // Tries each of the first 16 words, then every 37th to keep the test short.
  for (size_t i = 0; i < good.size(); i += i < 16 ? 1 : 37) {
    SCOPED_TRACE(i);
    Payload changed = good;
    changed[i] ^= 0x4000;
    expect_refused(Tuning(changed));
    expect_refused(Tuning(Payload(good.begin(), good.begin() + i)));
  }
  // The check word is right here; a reflection delay of 5 is refused where 4 loads.
  expect_refused(Tuning(image(true, 0, 5)));
  // An image cannot be continued by a payload of records.
  expect_refused(Tuning(std::vector<Payload>{good, small_payload()}));
}

}  // namespace
