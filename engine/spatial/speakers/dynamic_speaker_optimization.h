// Dynamic speaker optimisation (DSO) fits the output of the advanced virtualizer to where the listener sits:
// a filter for each of up to two speaker pairs, and gains that make up for the distance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/spatial/speakers/dso_loudness.h"
#include "engine/spatial/speakers/dso_pair.h"

namespace mivo {

struct dynamic_speaker_optimization_s;

// Where the listener is, and how much to make of it.
struct dso_distance_s {
  bool enabled;  // off: the pair filters assume the default distance, and no gain is added
  uint32_t centimetres;
  float scale = 1;  // of the gains, 0..1
};

size_t dynamic_speaker_optimization_size();
size_t dynamic_speaker_optimization_scratch_size();
dynamic_speaker_optimization_s* dynamic_speaker_optimization_init(uint32_t base_rate,
                                                                  uint32_t default_distance,
                                                                  const dso_loudness_table_s* table,
                                                                  const dso_curves& curves, void* memory);

// Forgets what was smoothed; the designs stay.
void dynamic_speaker_optimization_reset(dynamic_speaker_optimization_s* dso);

// Runs the filter of pair 0 or 1. Without `use_distance`, the default takes the place of the geometry's.
void dynamic_speaker_optimization_pair_process(dynamic_speaker_optimization_s* dso, uint32_t pair,
                                               const mivo_vr_band_buffer_s& channels,
                                               const dso_additions_s& additions, dso_geometry_s geometry,
                                               bool use_distance, const uint32_t* band_ends, void* scratch);

// Both add to the gains and to the levels of every channel. The first adds a flat gain: nothing up to 80 cm,
// 6 dB at 2 m, 9 dB from 3 m on.
void dynamic_speaker_optimization_distance_offset(mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains,
                                                  const dso_distance_s& distance);

// The second raises quiet bands. `reference_level` is what full scale gives close by, in db16 of SPL, and
// `headroom` the band level that stands for full scale.
void dynamic_speaker_optimization_distance_gains(dynamic_speaker_optimization_s* dso,
                                                 mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains,
                                                 const dso_distance_s& distance, int32_t reference_level,
                                                 const dso_curves& curves, float headroom, void* scratch);

}  // namespace mivo
