// The leveler's compressor: smooths the curve's gains along time and across the bands.
#pragma once

#include <cstdint>

#include "engine/dynamics/leveler/band_record.h"
#include "engine/dynamics/leveler/gain_computer.h"
#include "engine/dynamics/leveler/tables.h"
#include "engine/dynamics/leveler/target_gains.h"

namespace mivo {

struct leveler_dynamics_s {
  // Smoothed with the same keeps, so that the loudness tells which input the gains belong to.
  PerRecord<leveler_spectrum_s> loudness = in_every_record(flat_spectrum(-kAlmostOne));
  PerRecord<leveler_spectrum_s> gains{};
  bool event_was_a_fall = true;
  uint32_t pause_blocks = 0;
};

// Writes the record's loudness gains and coupling. `tracked` is the long-term loudness.
void volume_leveler_dynamics_process(leveler_dynamics_s& dynamics, const leveler_tables_s& tables,
                                     const leveler_compression_s& compression,
                                     const PerRecord<leveler_spectrum_s>& tracked,
                                     const leveler_events_s& events, leveler_band_record_s& record);

}  // namespace mivo
