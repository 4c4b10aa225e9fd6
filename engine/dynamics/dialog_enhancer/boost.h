// Raises the bands in which dialog stands above its background, the more the quieter it is.
#pragma once

#include <cstdint>

#include "engine/dynamics/dialog_enhancer/detection.h"
#include "engine/dynamics/dialog_enhancer/tables.h"

namespace mivo {

// What is known of one channel group in this block.
struct dialog_evidence_s {
  BandRow levels;      // tracked
  BandRow thresholds;  // a level from here up is dialog
  float speech;        // -1..1: how much the group sounds like speech
};

struct dialog_boost_s {
  BandRow dialog_levels = filled_row(level_from_db(-30));
  BandRow gains{};
  BandRow held_blocks{};  // how long each band has held dialog
};

struct dialog_hf_factor_s {
  float slope = 0;
  float upper_level = kLowestFloor;
};

// The thresholds over the background floors: 15 dB, less or more by up to 10 dB with `speech`.
BandRow dialog_enhancer_thresholds(const BandRow& floors, float speech);

void dialog_enhancer_dialog_level_track(dialog_boost_s& boost, const dialog_boost_table_s& table,
                                        const dialog_evidence_s& evidence);

// 0..1: how far the background is an audible hiss, which a boost would bring out.
float dialog_enhancer_hf_factor(dialog_hf_factor_s& state, const BandRow& floors, uint32_t bands);

const dialog_boost_rows_s& dialog_enhancer_boost_rows_select(const dialog_boost_table_s& table,
                                                             uint32_t amount);

// The group's level130 gains.
BandRow dialog_enhancer_boost_compute(dialog_boost_s& boost, const dialog_enhancer_tables_s& tables,
                                      const dialog_boost_rows_s& rows, const dialog_evidence_s& evidence,
                                      float hiss);

}  // namespace mivo
