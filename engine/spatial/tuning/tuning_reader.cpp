/*
 * Walks a payload tag by tag, notes where the last record of each id lies, and decides whether the
 * whole can be used. Words are taken through take_here, which also folds them into the running
 * check, so position and check advance together. A check record closes one segment and gives the
 * expected value of the next; validation closes the last one itself. Only then do the versions and
 * the limits of tuning_fits decide. The reader keeps its position, so a second scan needs a newly
 * opened reader.
 */
#include "engine/spatial/tuning/tuning_reader.h"

#include <string_view>

#include "engine/spatial/tuning/tuning_tables.h"

namespace mivo {
namespace {

using enum TuningId;

constexpr uint32_t kKindShift = 14;
// The tag 0x8005 splits into kind 2 and id 5.
constexpr uint32_t kIdMask = (1 << kKindShift) - 1;

// A tag's top two bits. Below the value record's, they are a bare tag and its flag.
enum tuning_record_kind_e : uint32_t { tuning_bare_tag, tuning_value_record = 2, tuning_array_record };

// The tag word of the value record that opens a segment.
constexpr uint32_t tuning_check_record = tuning_value_record << kKindShift | static_cast<uint32_t>(kCheck);

// The kind of each id, ten to a row: a flag, a value, an array, or an id that nothing reads.
constexpr std::string_view kKindOfId =
    "-vavvvvvvv"
    "v-vaavaava"
    "aaaaavvaaa"
    "afaaaaaavv"
    "vvvvvfvaaa"
    "avvvvvvvvf"
    "ff----vaav"
    "vvavv";
// kind_suits indexes this string by id, so a new id needs its letter at the matching place.
static_assert(kKindOfId.size() == kTuningIds);

// Kinds 0 and 1 both pick 'f', 2 picks 'v' and 3 picks 'a'. The id must be below kTuningIds; one
// marked '-' accepts any kind.
bool kind_suits(uint32_t id, uint32_t kind) { return kKindOfId[id] == '-' || kKindOfId[id] == "ffva"[kind]; }

// The major number lies highest, so packed versions compare in their natural order. 1.2.0 becomes
// 0x402000.
constexpr uint32_t pack_version(uint32_t major, uint32_t minor, uint32_t patch) {
  return (major & 0x3FF) << 22 | (minor & 0x3FF) << 12 | (patch & 0xFFF);
}

constexpr uint32_t kMaxVersionElement = 3999;
constexpr uint32_t kOnlyLoneVersion = pack_version(1, 2, 0);
constexpr uint32_t kLowestVersion = pack_version(1, 0, 0);
constexpr uint32_t kHighestVersion = pack_version(999, 999, kMaxVersionElement);

uint32_t read_version(Words packed, Words array) {
  // Five bits of major, five of minor, six of patch: 0x0880 is 1.2.0. A zero word leaves the
  // choice to the array.
  if (const uint32_t word = packed[0]) return pack_version(word >> 11, word >> 6 & 0x1F, word & 0x3F);
  return pack_version(array.up_to(kMaxVersionElement, 0), array.up_to(kMaxVersionElement, 1),
                      array.up_to(kMaxVersionElement, 2));
}

// A second version of 0 means that there is none, and then a single version is accepted. Otherwise
// the two may come in either order within the range.
bool versions_are_known(const tuning_header_s& header) {
  if (header.second_version == 0) return header.version == kOnlyLoneVersion;
  const auto [lower, higher] = std::minmax(header.version, header.second_version);
  return lower >= kLowestVersion && higher <= kHighestVersion;
}

uint32_t read_rate(const TuningFields& fields) {
  // Hundreds of 460 and a remainder of 34 give 46034. Without hundreds the code decides, and a
  // code that is unknown falls back to 48000.
  if (fields.has(kRateHundreds)) return 100 * fields[kRateHundreds][0] + fields[kRateRemainder].up_to(99);
  const uint32_t rate = tuning_rate_from_code(fields[kRateCode][0]);
  return rate != 0 ? rate : 48000;
}

tuning_header_s read_header(const TuningFields& fields) {
  const uint32_t stages = fields[kAllpassCount].up_to(kMaxAllpassStages);
  return {
      .room = {.allpass_lines = stages * (stages + 1) / 2,
               .input_slots = fields[kInputSlots].up_to(kMaxTuningCount),
               .feedback_slots = fields[kFeedbackSlots].up_to(kMaxFeedbackSlots),
               .diffused_channels = diffused_channels(fields[kDiffusionMode].q15()),
               .bins = fields.has(kRoomBins) ? std::min<uint32_t>(fields[kRoomBins][0], kBins) : kBins},
      .allpass_count = stages,
      .reflection_count = fields[kReflectionCount].up_to(kMaxTuningCount),
      .components = fields[kComponents].up_to(kBasisTerms),
      .phase_bins = fields[kPhaseBins].up_to(kBins),
      .phase_step_count = fields[kPhaseStepCount].up_to(kBins),
      .sample_rate = read_rate(fields),
      .version = read_version(fields[kVersion], fields[kVersionArray]),
      .second_version = read_version(fields[kSecondVersion], fields[kSecondVersionArray]),
  };
}

// The piece that the next word comes from. An empty first piece is passed over; a later one is the end.
uint32_t next_piece(const tuning_reader_s& reader) {
  // Looking one piece ahead is why `unread` has an entry more than there can be pieces: it is
  // empty, so the reader never moves onto it.
  const bool moves_on =
      reader.unread[reader.piece].size() == 0 && reader.unread[reader.piece + 1].size() != 0;
  return reader.piece + moves_on;
}

Words take_here(tuning_reader_s& reader, size_t count) {
  // Takes from the current piece alone. A value may start the piece after its tag, but an array's
  // values must lie in the same piece as their count.
  const Words words = reader.unread[reader.piece].take(count);
  reader.running_check ^= words.folded();
  return words;
}

Words take_word(tuning_reader_s& reader) {
  reader.piece = next_piece(reader);
  return take_here(reader, 1);
}

// Reads what follows a value or array tag; false if the payload ends inside it.
bool take_body(tuning_reader_s& reader, uint32_t kind, Words& body) {
  body = take_word(reader);
  if (body.size() == 0) return false;
  if (kind != tuning_array_record) return true;
  const size_t count = body[0];
  body = take_here(reader, count);
  return body.size() == count;
}

// One mismatch is remembered for good. A check record at the very start closes an empty segment,
// where the seed meets the seed.
void close_segment(tuning_reader_s& reader, uint16_t check, uint16_t next_expected) {
  reader.checks_hold = reader.checks_hold && check == reader.expected_check;
  // Starting again from the seed also drops the check record's own two words, which belong to no
  // segment.
  reader.running_check = kTuningCheckSeed;
  reader.expected_check = next_expected;
}

}  // namespace

tuning_reader_s tuning_reader_open(const tuning_payload& pieces) {
  tuning_reader_s reader;
  for (uint32_t i = 0; i < pieces.count; ++i) reader.unread[i] = Words(pieces.bytes[i], pieces.sizes[i]);
  return reader;
}

// Counts just the piece that the next word comes from, not the whole rest: 3 words left there
// satisfy 6 bytes but not 7.
bool tuning_reader_has_words(const tuning_reader_s& reader, uint32_t bytes) {
  return 2 * reader.unread[next_piece(reader)].size() >= bytes;
}

uint16_t tuning_reader_next_word(tuning_reader_s& reader) { return take_word(reader)[0]; }

tuning_result_e tuning_reader_scan(tuning_reader_s& reader) {
  tuning_result_e result = kTuningValid;
  reader.fields = {};
  while (tuning_reader_has_words(reader, 2)) {
    // Kept from before the tag, because a check covers the words up to its record and not the
    // record itself.
    const uint16_t check_before = reader.running_check;
    const uint32_t tag = tuning_reader_next_word(reader);
    const uint32_t kind = tag >> kKindShift, number = tag & kIdMask;
    const auto id = static_cast<TuningId>(number);
    const bool is_flag = kind < tuning_value_record;

    Words body;
    // The body is taken before the id is looked at, since an unknown record must be stepped over
    // by its length to find the next tag.
    if (!is_flag && !take_body(reader, kind, body)) return kTuningInvalid;
    if (number >= kTuningIds) {
      result = kTuningHasUnknownRecords;
      continue;
    }
    if (!kind_suits(number, kind)) return kTuningInvalid;
    if (tag == tuning_check_record) close_segment(reader, check_before, body[0]);
    is_flag ? reader.fields.set_flag(id, kind != tuning_bare_tag) : reader.fields.set(id, body);
  }
  return result;
}

tuning_result_e tuning_reader_validate(tuning_reader_s& reader, tuning_header_s* header,
                                       delay_bank_config_s* config) {
  const tuning_result_e result = tuning_reader_scan(reader);
  if (result == kTuningInvalid) return result;
  *header = read_header(reader.fields);
  // No check record follows the last segment, so its running value is tested here.
  close_segment(reader, reader.running_check, 0);
  if (!reader.checks_hold || !versions_are_known(*header) || !tuning_fits(reader.fields, *header))
    return kTuningInvalid;
  // The config is written on success only, whereas the header is filled as soon as the scan
  // passes, even if a later test fails.
  if (config) *config = header->room;
  return result;
}

uint32_t tuning_rate_from_code(uint32_t code) {
  constexpr std::array<uint32_t, 7> kRateOfCode = {0, 32000, 44100, 46034, 46080, 48000, 51200};
  return code < kRateOfCode.size() ? kRateOfCode[code] : 0;
}

}  // namespace mivo
