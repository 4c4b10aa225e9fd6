// One gain engine in the loudness domain for four features: the volume leveler, compression from a stream's
// metadata, the ieq and the volume modeler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/dynamics/leveler/curve.h"
#include "engine/dynamics/leveler/ieq.h"
#include "engine/dynamics/leveler/tables.h"

namespace mivo {

struct volume_leveler_s;

// Levels and gains are level130 unless said.
struct volume_leveler_settings_s {
  const leveler_curve_s* leveling_curve;     // null: no long-term gain
  const leveler_curve_s* compression_curve;  // null: the leveler is off, and applies neither curve
  const leveler_time_constants_s* times;     // null: the compressor's own
  bool drc_enable;
  float lowest_gain;  // in loudness
  float steering;     // 0..1: how readily the gains rise
  float in_target;
  float out_target;
  bool reset;  // forget the programme heard so far

  float system_gain;  // applied here, plainly or by the modeler
  bool modeler_enable;
  float modeler_offset;  // the volume that is set elsewhere, for which the modeler corrects too

  ieq_settings_s ieq;
};

size_t volume_leveler_size();
size_t volume_leveler_scratch_size();

// `tables` must outlive the leveler.
volume_leveler_s* volume_leveler_init(const leveler_tables_s* tables, void* memory);

// Adds the gains of one to three channel groups to `gains` and `levels`, and the first group's to `display`
// (db16) if there is one. Returns the broadband gain that it has settled on, not counting the system gain.
float volume_leveler_process(volume_leveler_s* leveler, const volume_leveler_settings_s& settings,
                             mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains, int32_t* display,
                             void* scratch);

// Moves `slewed` toward `target` by at most `step`, or onto it with `reset`, and returns it.
float volume_leveler_target_slew(float* slewed, bool reset, float target, float step);

}  // namespace mivo
