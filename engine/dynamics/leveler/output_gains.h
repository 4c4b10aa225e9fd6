// The leveler's last stage: finds the change of level that gives each band its change of loudness.
#pragma once

#include <cstdint>

#include "engine/dynamics/leveler/band_record.h"
#include "engine/dynamics/leveler/tables.h"

namespace mivo {

// What all bands and groups get besides the record's own gains.
struct leveler_common_gains_s {
  float volume;          // level130: the system gain, unless the modeler has taken it over
  float modeled_volume;  // in loudness; -1 mutes
  float target_offset;   // level130: from the input target to the output target
  float long_term_gain;  // in loudness: the leveling gain and the modeled volume; a cut dulls the treble
};

struct leveler_output_s {
  PerRecord<BandRow> levels = in_every_record(filled_row(kSilentLevel));
};

// Adds each group's gains to `gains` and `levels`, and the first group's to `display`.
void volume_leveler_output_gains(leveler_output_s& output, const band_smoother_coefs_s& smoother,
                                 const leveler_band_record_s& record, bool jump,
                                 const leveler_common_gains_s& common, mivo_vr_band_levels_s* levels,
                                 mivo_vr_band_gains_s* gains, int32_t* display);

}  // namespace mivo
