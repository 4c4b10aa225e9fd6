// What the regulator needs to know of the base rate. A "keep" is the share of a smoothed value that survives
// one block.
#pragma once

#include <cstdint>

#include "engine/dynamics/band_row.h"

namespace mivo {

// The shares of the output limiter's excess that lower the ceiling per block, and the keep of its recovery.
struct regulator_ceiling_table_s {
  float fast_attack;
  float slow_attack;
  float recovery_keep;
};

struct regulator_relaxation_table_s {
  level_knee_s follower;
  BandRow band_weights;  // how much distortion in a band is heard
};

struct regulator_table_s {
  uint32_t bands;
  regulator_ceiling_table_s ceiling;
  level_knee_s level_follower;
  level_knee_s timbre_follower;
  float common_keep;
  float smoothing_keep;  // of the gains and of the relaxation
  regulator_relaxation_table_s relaxation;
};

extern const PerBaseRate<regulator_table_s> kRegulatorTables;

}  // namespace mivo
