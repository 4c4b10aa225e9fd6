// What the leveler's stages need to know of the base rate. A "keep" is the share of a smoothed value that
// survives one block; a "pace" is the base-2 logarithm of a keep.
#pragma once

#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/dynamics/leveler/band_filters.h"

namespace mivo {

struct loudness_estimator_table_s {
  float drop_threshold;  // the fall, summed over the bands, that marks a cut to another programme
  float maturity_keep;
  uint32_t onset_pause;  // blocks of near silence after which a sound is an onset
};

struct loudness_smoother_table_s {
  band_smoother_coefs_s steep;
  band_smoother_coefs_s usual;
};

struct gain_computer_table_s {
  band_smoother_coefs_s smoother;
  float skew_keep;
  float event_decay;
};

struct level_tracker_table_s {
  float period_step;  // a histogram entry is made each time this adds up to one half
  float fall_pace;
  float rise_pace;
  uint32_t rise_hold;  // blocks for which a rise without an event is ignored
  float hold_decay;
  float confidence_keep;
};

// The keeps of the compressor. The fast ones serve changes of more than a doubling of loudness.
struct leveler_time_constants_s {
  float attack;
  float fast_attack;
  float release;
  float fast_release;
  float drop_release;  // while the loudness is dropping
  float fast_drop_release;
};

struct leveler_dynamics_table_s {
  leveler_time_constants_s times;
  float wake_pace;        // of a gain that rises out of a pause, for a half-life of one second
  uint32_t silence_hold;  // blocks of pause after which a boost is let go
};

struct ieq_table_s {
  BandRow boost_keep;  // of a gain that rises while its band fades
  BandRow rise_keep;   // of the excitation
  float fall_keep;
};

struct leveler_tables_s {
  BandRow ear_weights;  // level130: the transmission through the outer and middle ear
  loudness_estimator_table_s estimator;
  loudness_smoother_table_s smoother;
  gain_computer_table_s gain_computer;
  level_tracker_table_s tracker;
  leveler_dynamics_table_s dynamics;
  ieq_table_s ieq;
  band_spread_filter_s spread;
  band_smoother_coefs_s output_smoother;
};

extern const PerBaseRate<leveler_tables_s> kLevelerTables;

}  // namespace mivo
