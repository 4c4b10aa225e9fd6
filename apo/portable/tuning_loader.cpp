#include "apo/portable/tuning_loader.h"

namespace {

TuningResult FromConfigurator(uint32_t result) {
  switch (result) {
    case 0: return TuningResult::kOk;
    case 1: return TuningResult::kInvalid;
    case 2: return TuningResult::kUnknownRecords;
    default: return TuningResult::kFailed;
  }
}

}  // namespace

TuningResult QueryTuningSize(const TuningPieces& pieces, uint64_t& bytes) {
  return FromConfigurator(
      mivo_tuning_configurator_query_memory(pieces.pieces.data(), pieces.sizes.data(), pieces.count, &bytes));
}

TuningResult LoadTuning(const TuningPieces& pieces, void* memory, size_t capacity, LoadedTuning& tuning) {
  uint64_t bytes = 0;
  if (const TuningResult result = QueryTuningSize(pieces, bytes); result != TuningResult::kOk) return result;
  if (bytes > capacity) return TuningResult::kNeedsMoreMemory;
  return FromConfigurator(mivo_tuning_configurator_load(
      pieces.pieces.data(), pieces.sizes.data(), pieces.count, &tuning.sourceRenderer, &tuning.delayBank,
      memory, &tuning.version, &tuning.secondVersion));
}
