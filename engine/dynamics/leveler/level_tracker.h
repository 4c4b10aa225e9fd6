// Follows the long-term loudness of every record and band: the reference from which the compressor measures.
#pragma once

#include <cstdint>

#include "engine/dynamics/leveler/band_record.h"
#include "engine/dynamics/leveler/gain_computer.h"
#include "engine/dynamics/leveler/level_histogram.h"
#include "engine/dynamics/leveler/loudness_estimate.h"
#include "engine/dynamics/leveler/tables.h"

namespace mivo {

struct level_tracker_s {
  // What a restart forgets.
  struct Programme {
    // Moves as `slow` does, but starts out on the programme's own loudness.
    PerRecord<leveler_spectrum_s> fast = in_every_record(flat_spectrum(-kAlmostOne));
    level_histogram_s histogram;
    float confidence = 0;  // in the histogram, 0..1
    uint32_t rising_blocks = 0;
    float rise_hold = kAlmostOne;  // 1: a rise needs an event to be followed; 0: it needs none
  } programme;

  // Starts on a flat spectrum of the reference loudness, where the leveler has no gain.
  PerRecord<leveler_spectrum_s> slow =
      in_every_record(leveler_spectrum_s{filled_row(0.44002655f), kReferenceLoudness});
};

void volume_leveler_level_track(level_tracker_s& tracker, const level_tracker_table_s& table,
                                const leveler_band_record_s& record, const loudness_estimate_s& estimate,
                                const leveler_events_s& events);

}  // namespace mivo
