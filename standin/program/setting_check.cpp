/*
 * Checks one --set assignment against the description of its setting and throws at the first thing
 * that does not fit. CheckSetting finds the setting by name, and the setting's layout picks the
 * check: a single integer, a band record, an output mode or a counted array. The record checks
 * decode the words as bytes, then compare counts, surplus words and values with the setting's
 * ranges. They share the helpers that word a refusal, and nothing is changed: to pass is to return
 * without an exception.
 */
#include "standin/program/setting_check.h"

#include <span>
#include <stdexcept>

#include "apo/portable/property_records.h"
#include "engine/core/base/band_map.h"
#include "engine/mivo_vr.h"
#include "standin/settings.h"

namespace standin {
namespace {

// "2 values", "1 value".
std::string Count(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Holds references and a byte view of the assignment's own words, so both the setting and the
// assignment must outlive it.
class Check {
 public:
  Check(const Setting& setting, const Assignment& assignment)
      : m_setting(setting),
        m_assignment(assignment),
        m_blob(reinterpret_cast<const uint8_t*>(assignment.words.data()),
               sizeof(int32_t) * assignment.words.size()) {}

  [[noreturn]] void Refuse(const std::string& reason = "") const {
    std::string given;
    for (const int32_t word : m_assignment.words) given += (given.empty() ? "" : ",") + std::to_string(word);
    throw std::runtime_error("--set " + m_setting.name + "=" + given +
                             " is refused: " + (reason.empty() ? "" : reason + "; ") + m_setting.name +
                             " takes " + m_setting.ValuesText());
  }

  void Values(std::span<const int32_t> values, const Field& field) const {
    for (const int32_t value : values) {
      if (!field.range.Holds(value))
        Refuse("the " + field.name + " hold " + std::to_string(value) + ", outside " + field.range.Text());
    }
  }

  // Words that the object never reads, after those that it does.
  void End(size_t length, const std::string& last) const {
    // Lengths are in bytes, and the message counts words: 28 bytes given where the record ends at
    // 20 makes "2 words too many".
    if (length < m_blob.size())
      Refuse(Count((m_blob.size() - length) / sizeof(int32_t), "word") + " too many after the " + last);
  }

  // Where the array that begins at `offset` does not fit. `subject` is "the gains are", "the array is".
  [[noreturn]] void CutOff(size_t offset, const std::string& subject) const {
    // The word at `offset` is the array's own count. If the data ends before it, there is no count
    // to quote, and reading the word would run past the end.
    if (offset >= m_blob.size()) Refuse(subject + " missing");
    // For the words 4,10,20 and offset 0, this reports 4 counted and 3 - 0 - 1 = 2 given.
    const size_t at = offset / sizeof(int32_t);
    Refuse(subject + " cut off: " + std::to_string(m_assignment.words[at]) + " counted, " +
           std::to_string(m_assignment.words.size() - at - 1) + " given");
  }

  void Integer() const {
    if (m_assignment.words.size() != 1) Refuse("it takes one value");
    if (!m_setting.range.Holds(m_assignment.words[0])) Refuse();
  }

  void Bands() const {
    std::vector<const Field*> arrays;
    // A field that repeats stands in the list once per repetition, so that index i here matches
    // array i of the decoded record.
    for (const Field& field : m_setting.fields) arrays.insert(arrays.end(), field.repeat, &field);
    const BandRecord record = DecodeBandRecord(m_blob, arrays.size());
    // A count of 2^31 or more turns negative in the cast, so a range that starts at zero or above
    // refuses it as well.
    if (!m_setting.range.Holds(static_cast<int32_t>(record.bandCount)))
      Refuse("the band count " + std::to_string(record.bandCount) + " lies outside " +
             m_setting.range.Text());
    // The first array that does not fit: the record cut before it is complete, and cut after it is not.
    for (size_t count = 1; !record.complete && count <= arrays.size(); ++count) {
      // The record decoded with one array fewer is complete, so its length is the offset of the
      // array that fails. With two arrays, 2,2,100,8000,2,96 breaks at count 2: the first array
      // ends at byte 16, word 4 counts 2 values, and 1 is given.
      if (!DecodeBandRecord(m_blob, count).complete)
        CutOff(DecodeBandRecord(m_blob, count - 1).length, "the " + arrays[count - 1]->name + " are");
    }
    // Needs a complete record, which the loop above ensures by refusing any other.
    const bool usable = IsUsable(record);
    for (size_t i = 0; i < arrays.size(); ++i) {
      const size_t size = record.arrays[i].size();
      const bool dropped = !usable && size != 0 && size < record.bandCount;  // the object's own rule
      const bool unread = size > record.bandCount;                           // the engine reads one per band
      const bool none = size == 0 && !arrays[i]->mayBeEmpty;                 // the object passes nothing on
      if (dropped || unread || none) {
        Refuse("the " + arrays[i]->name + " array holds " + Count(size, "value") + " where the record has " +
               Count(record.bandCount, "band"));
      }
    }
    // Comes after the check of the counts, so a wrong count is reported as such and not as surplus
    // words.
    End(record.length, arrays.back()->name);
    for (size_t i = 0; i < arrays.size(); ++i) Values(record.arrays[i], *arrays[i]);
    // Array 0 holds the frequencies. Their order is tested last, once each value is known to lie
    // in its own range.
    if (!mivo::band_map_accepts(record.Unsigned(0), record.bandCount)) Refuse("the frequencies must rise");
  }

  // A record whose matrix is empty may name a mode or a count of outputs that the endpoint lacks: the object
  // then takes the plain mode that suits it, and --log tells.
  void OutputMode() const {
    const Field &outputs = m_setting.fields[0], &matrix = m_setting.fields[1];
    const OutputModeRecord record = DecodeOutputModeRecord(m_blob);
    if (!m_setting.range.Holds(static_cast<int32_t>(record.mode))) Refuse();
    // A mode alone is a whole setting. This return also guards the next line, whose subspan needs
    // a second word.
    if (m_assignment.words.size() == 1) return;
    Values(std::span(m_assignment.words).subspan(1, 1), outputs);
    if (!record.complete) {
      // The words are the mode, the outputs, the matrix's count and its gains. With two words
      // there is no count, so this gets its own message before CutOff looks at the third.
      if (m_assignment.words.size() == 2) Refuse("the mix matrix's count is missing");
      CutOff(2 * sizeof(int32_t), "the mix matrix is");
    }
    End(record.length, "mix matrix");
    Values(record.matrix, matrix);
    // A matrix has one gain for each pair of mode channel and output: a mode of 6 channels into 2
    // outputs reads 12. The multiplication is done in size_t. An empty matrix is exempt from the
    // comparison.
    const size_t read = size_t{mivo_vr_output_channel_count_get(record.mode)} * record.channels;
    if (!record.matrix.empty() && record.matrix.size() != read) {
      Refuse("the mix matrix holds " + Count(record.matrix.size(), "gain") + " where mode " +
             std::to_string(record.mode) + " into " + Count(record.channels, "output") + " reads " +
             std::to_string(read));
    }
  }

  void Array() const {
    const std::optional<WordArray> array = DecodeArrayRecord(m_blob);
    if (!array) CutOff(0, "the array is");
    if (!m_setting.range.Holds(static_cast<int32_t>(array->size())))
      Refuse("the array holds " + Count(array->size(), "value") + " where it takes " +
             m_setting.range.Text());
    // The count word comes on top of the values: 3 values make a record of 16 bytes.
    End(sizeof(int32_t) * (1 + array->size()), "array");
    std::span<const int32_t> rest(*array);
    for (const Field& field : m_setting.fields) {
      // A field without a repeat takes all that is left: after a field that repeats 2 times, it
      // gets 3 of 5 values. The setting's range must rule out arrays shorter than the fixed
      // repeats, as first() may not ask for more than remains.
      const size_t count = field.repeat ? field.repeat : rest.size();
      Values(rest.first(count), field);
      rest = rest.subspan(count);
    }
  }

 private:
  const Setting& m_setting;
  const Assignment& m_assignment;
  const std::span<const uint8_t> m_blob;
};

}  // namespace

void CheckSetting(const Assignment& assignment) {
  const Setting* setting = FindSetting(assignment.name);
  // A name that is not found passes unchecked.
  if (!setting) return;
  const Check check(*setting, assignment);
  switch (setting->layout) {
    case Layout::kInteger: return check.Integer();
    case Layout::kBands: return check.Bands();
    case Layout::kOutputMode: return check.OutputMode();
    case Layout::kArray: return check.Array();
  }
}

}  // namespace standin
