// Where the regulator limits each band. All levels are level130, relative to the output's full scale.
#pragma once

#include <cstdint>

#include "engine/dynamics/regulator/tables.h"

namespace mivo {

// The gain starts to fall at `low`, and no band comes out above `high`.
struct regulator_thresholds_s {
  static constexpr float kNarrowestKnee = level_from_db(12);

  BandRow low;
  BandRow high;
};

// Bit b is set for a band that is limited on its own, whatever that does to the timbre.
using IsolatedBands = uint32_t;

constexpr bool is_isolated(IsolatedBands isolated, uint32_t band) { return (isolated >> band & 1) != 0; }

struct regulator_relaxation_s {
  BandRow levels = filled_row(kSilentLevel);
  BandRow factors{};  // 0..1
};

// A speaker's distortion is masked by a full spectrum and exposed by gaps above a loud band. The factors go
// toward 1 in the first case and 0 in the second. `levels` are those after the last block's regulation.
void regulator_relaxation_update(regulator_relaxation_s& relaxation, const regulator_table_s& table,
                                 const BandRow& levels);

inline constexpr float kRestingCeiling = 0.06922409f;  // 9 dB

// The ceiling over all thresholds. It comes down while the output limiter cuts by more than 1 dB, so that the
// bands at fault are lowered in place of the whole signal.
float regulator_ceiling_update(float ceiling, const regulator_ceiling_table_s& table, float limiter_level);

// Lowers the thresholds of the bands that are far from theirs, by `amount` of what would give them the same
// cut as those that are nearest.
void regulator_timbre_preserve(regulator_thresholds_s& thresholds, const BandRow& levels, uint32_t bands,
                               IsolatedBands isolated, float amount);

}  // namespace mivo
