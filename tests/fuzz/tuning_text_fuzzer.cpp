// Every form in which the host reads a tuning, up to the size query that follows it.
#include "apo/portable/tuning_loader.h"
#include "tests/fuzz/fuzzer.h"
#include "utils/portable/strings.h"

namespace fuzz {

void run(Bytes bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::vector<uint32_t> words = words_of<uint32_t>(bytes);

  static std::vector<uint8_t> memory(TuningPieces::kSlots * TuningPieces::kSlotBytes);
  // Gives the parser a fresh set of pieces over the shared memory. Input that it refuses ends
  // there; what it accepts must keep to the limits on count and size before the size query reads
  // it.
  const auto parse_with = [](auto parser) {
    TuningPieces pieces(memory.data());
    if (!parser(pieces)) return;
    require(pieces.count <= TuningPieces::kSlots, "the pieces fit their slots");
    for (uint64_t size : pieces.sizes) require(size <= TuningPieces::kSlotBytes, "a piece fits its slot");
    uint64_t needed = 0;
    QueryTuningSize(pieces, needed);
  };
  parse_with([&](auto& pieces) { return ParseTuningText(text, pieces); });
  parse_with([&](auto& pieces) { return ParseTuningBlob(bytes, pieces) == TuningResult::kOk; });
  parse_with([&](auto& pieces) { return ConvertTuningWords(words, pieces) == TuningResult::kOk; });
  parse_with([&](auto& pieces) { return ConvertTuningWordsSkipFirst(words, pieces) == TuningResult::kOk; });

  for (int mode : {0, 1}) GetTuningTextInfo(text, mode);
  Base64ToBytes(text);
  // Base64 turns 4 characters into 3 bytes, so half the length is too little for a valid text: 100
  // characters give 75 bytes for a buffer of 50. A refusal counts as 0 and passes.
  std::vector<uint8_t> too_small(bytes.size() / 2);
  require(Base64Decode(text, too_small).value_or(0) <= too_small.size(), "the decoder keeps to its buffer");
}

}  // namespace fuzz
