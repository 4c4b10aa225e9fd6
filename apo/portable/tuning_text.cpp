#include "apo/portable/tuning_text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "apo/portable/byte_reader.h"
#include "utils/portable/strings.h"

namespace {

bool Consume(std::string_view& text, char expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(1);
  return true;
}

TuningResult ConvertWords(std::span<const uint32_t> words, size_t firstValue, TuningPieces& pieces) {
  if (words.size() < firstValue) return TuningResult::kInvalid;
  const size_t count = words[0];
  if (count == 0 || count > words.size() - firstValue) return TuningResult::kInvalid;
  if (count > TuningPieces::kSlotBytes / 2) return TuningResult::kNeedsMoreMemory;

  uint8_t* out = pieces.Slot(0).data();
  for (uint32_t word : words.subspan(firstValue, count)) {
    *out++ = static_cast<uint8_t>(word);
    *out++ = static_cast<uint8_t>(word >> 8);
  }
  pieces.sizes[0] = 2 * count;
  pieces.count = 1;
  return TuningResult::kOk;
}

}  // namespace

TuningPieces::TuningPieces(void* memory) {
  for (uint32_t i = 0; i < kSlots; ++i) pieces[i] = static_cast<uint8_t*>(memory) + i * kSlotBytes;
}

std::optional<size_t> Base64Decode(std::string_view text, std::span<uint8_t> out) {
  size_t length = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  for (char character : text) {
    if (character == ' ' || character == '\t' || character == '\r' || character == '\n') continue;
    const int digit = character == '=' ? 0 : Base64Digit(character);
    if (digit < 0) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(digit);
    bitCount += 6;
    if (bitCount < 8) continue;

    bitCount -= 8;
    // The bytes that padding stands for need no room.
    if (length < out.size()) out[length] = static_cast<uint8_t>(bits >> bitCount);
    ++length;
    bits &= (1u << bitCount) - 1;
  }
  const bool loneDigit = bitCount == 6;
  if (loneDigit || bits != 0) return std::nullopt;

  const std::string_view lastTwo = text.substr(text.size() - std::min<size_t>(text.size(), 2));
  const auto padding = static_cast<size_t>(std::ranges::count(lastTwo, '='));
  if (padding > length || length - padding > out.size()) return std::nullopt;
  return length - padding;
}

bool ParseTuningText(std::string_view text, TuningPieces& pieces) {
  pieces.count = 0;
  if (!Consume(text, '{')) return false;
  do {
    if (pieces.count == TuningPieces::kSlots || !Consume(text, '"')) return false;
    const size_t end = text.find('"');
    if (end == text.npos) return false;
    const std::optional<size_t> size = Base64Decode(text.substr(0, end), pieces.Slot(pieces.count));
    if (!size) return false;
    pieces.sizes[pieces.count++] = *size;
    text.remove_prefix(end + 1);
  } while (Consume(text, ','));
  return Consume(text, '}');
}

int64_t GetTuningTextInfo(std::string_view text, int mode) {
  text = text.substr(0, text.find('}'));
  return mode == 0 ? std::ranges::count(text, ',') + 1 : std::ssize(text.substr(0, text.find(',')));
}

TuningResult ParseTuningBlob(std::span<const uint8_t> blob, TuningPieces& pieces) {
  ByteReader reader(blob);
  uint32_t length = 0, unused = 0;
  if (!reader.Read(length) || !reader.Read(unused) || length == 0 || length > reader.Rest().size()) {
    return TuningResult::kInvalid;
  }
  const std::string_view text(reinterpret_cast<const char*>(reader.Rest().data()), length);
  return ParseTuningText(text, pieces) ? TuningResult::kOk : TuningResult::kFailed;
}

TuningResult ConvertTuningWords(std::span<const uint32_t> words, TuningPieces& pieces) {
  return ConvertWords(words, 1, pieces);
}

TuningResult ConvertTuningWordsSkipFirst(std::span<const uint32_t> words, TuningPieces& pieces) {
  return ConvertWords(words, 2, pieces);
}

bool ReadFileToString(const std::string& path, std::string* text) {
  std::ifstream file(path);
  if (!file) return true;
  std::ostringstream content;
  content << file.rdbuf();
  *text = content.str();
  if (text->ends_with('\n')) text->pop_back();
  return false;
}

bool LoadIntListFile(const std::string& path, std::string* text) { return ReadFileToString(path, text); }

bool ReadIntListFile(const std::string& path, std::vector<uint32_t>* values) {
  std::string text;
  if (LoadIntListFile(path, &text)) return true;
  values->clear();
  std::istringstream list(text);
  if ((list >> std::ws).peek() == '{') list.ignore();
  for (uint32_t value = 0; list >> value;) {
    values->push_back(value);
    const int next = (list >> std::ws).peek();
    if (next == ',' || next == '}') list.ignore();
  }
  return false;
}
