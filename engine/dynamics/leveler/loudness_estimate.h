// The leveler's front end: the levels at the listener's ear, breaks in the programme, and its loudness.
#pragma once

#include <cstdint>

#include "engine/dynamics/leveler/band_record.h"
#include "engine/dynamics/leveler/tables.h"

namespace mivo {

// Fills the record's levels from the chain's, raised by `offset` and weighted for the ear.
void volume_leveler_band_levels(const BandRow& ear_weights, const mivo_vr_band_levels_s& levels, float offset,
                                leveler_band_record_s& record);

inline constexpr float kLowestMaturity = 0.01f;

struct loudness_estimator_s {
  BandRow last_levels = filled_row(kSilentLevel);
  BandRow earlier_levels = filled_row(kSilentLevel);
  uint32_t pause_blocks = UINT32_MAX;
  bool restart_due = true;
  float maturity = kLowestMaturity;
};

struct loudness_estimate_s {
  bool restart;  // another programme begins: what was learnt of the last one is void
  bool onset;    // a sound begins after a pause
  // Grows toward 1 with the sound heard since the last restart. It scales the keeps of the slow smoothers, so
  // that they settle at once on a new programme.
  float maturity;

  // The level smoothers skip their attack.
  bool jump() const { return restart || onset; }
};

// A block whose overall level is below `pause_level` counts as a pause.
loudness_estimate_s volume_leveler_loudness_estimate(loudness_estimator_s& estimator,
                                                     const loudness_estimator_table_s& table,
                                                     const leveler_band_record_s& record, bool reset,
                                                     float pause_level);

struct loudness_smoother_s {
  PerRecord<BandRow> levels = in_every_record(filled_row(kSilentLevel));
};

// Fills the record's loudness from its levels.
void volume_leveler_loudness_smooth(loudness_smoother_s& smoother, const loudness_smoother_table_s& table,
                                    bool jump, leveler_band_record_s& record);

}  // namespace mivo
