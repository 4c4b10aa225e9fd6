// The static half of the leveler's compressor: the gains that its curve asks for in this block.
#pragma once

#include "engine/dynamics/leveler/band_record.h"
#include "engine/dynamics/leveler/curve.h"

namespace mivo {

struct leveler_compression_s {
  const leveler_curve_s& curve;
  const leveler_time_constants_s& times;
  bool drc_enable;      // off: every band gets the leveling gain alone
  float leveling_gain;  // in loudness; part of every result
  float lowest_gain;    // in loudness
};

// In loudness. `tracked` is the long-term loudness; `smoothed` is the compressor's own, of the last block.
PerRecord<leveler_spectrum_s> leveler_target_gains(const leveler_compression_s& compression,
                                                   const leveler_band_record_s& record,
                                                   const PerRecord<leveler_spectrum_s>& tracked,
                                                   const PerRecord<leveler_spectrum_s>& smoothed);

}  // namespace mivo
