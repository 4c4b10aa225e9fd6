// Hands the pieces of a tuning payload to the engine's configurator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "apo/portable/tuning_text.h"
#include "engine/mivo_vr.h"

// The records lie in the memory that they were loaded into.
struct LoadedTuning {
  source_renderer_tuning_s* sourceRenderer = nullptr;
  delay_bank_tuning_s* delayBank = nullptr;
  uint32_t version = 0;
  uint32_t secondVersion = 0;
};

// The bytes that LoadTuning needs.
TuningResult QueryTuningSize(const TuningPieces& pieces, uint64_t& bytes);
TuningResult LoadTuning(const TuningPieces& pieces, void* memory, size_t capacity, LoadedTuning& tuning);
