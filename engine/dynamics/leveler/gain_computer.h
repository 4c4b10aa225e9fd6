// Decides when the leveler's gains may move. A change of gain goes unnoticed just after the spectrum has
// changed, so the gains move at such events and are held through steady sounds.
#pragma once

#include <cstdint>

#include "engine/dynamics/leveler/band_record.h"
#include "engine/dynamics/leveler/loudness_estimate.h"
#include "engine/dynamics/leveler/tables.h"

namespace mivo {

// Both strengths are 0..1; they jump up at an event and decay after it.
struct leveler_events_s {
  float any = 0;
  // Counts less for a noise-like spectrum, and for content that the steering value plays down.
  float salient = 0;
  bool attack = false;  // `salient` rose in this block
};

struct gain_computer_s {
  leveler_events_s events;
  float skew = kAlmostOne;
  BandRow levels = filled_row(kSilentLevel);
  BandRow presence{};
};

leveler_events_s volume_leveler_gain_compute(gain_computer_s& computer, const gain_computer_table_s& table,
                                             const leveler_band_record_s& record,
                                             const loudness_estimate_s& estimate, float steering);

}  // namespace mivo
