// The ieq: slow gains in loudness that move the programme's tonal balance toward a target.
#pragma once

#include <cstdint>

#include "engine/dynamics/leveler/band_record.h"
#include "engine/dynamics/leveler/gain_computer.h"
#include "engine/dynamics/leveler/ieq_target.h"
#include "engine/dynamics/leveler/loudness_estimate.h"
#include "engine/dynamics/leveler/tables.h"

namespace mivo {

struct ieq_settings_s {
  bool enable;  // off: the gains keep tracking, and are not applied
  const ieq_target_s* target;
  bool target_is_new;
  float amount;    // 0..1
  float steering;  // 0..1
};

// What the leveler's other stages have found in this block.
struct ieq_context_s {
  const loudness_estimate_s& estimate;
  const leveler_events_s& events;
  const BandRow& tracked;  // the overall record's long-term loudness
  float leveling_gain;
};

struct ieq_s {
  BandRow excitation{};  // linear loudness; follows the peaks
  BandRow gains{};
};

// Adds to the loudness gains of every record, and to `display` if there is one.
void volume_leveler_ieq_gains(ieq_s& ieq, const leveler_tables_s& tables, const ieq_settings_s& settings,
                              const ieq_context_s& context, leveler_band_record_s& record, int32_t* display);

}  // namespace mivo
