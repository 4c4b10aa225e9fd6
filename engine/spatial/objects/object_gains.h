// From one element to its gains over the speakers of a bed.
#pragma once

#include <cstdint>

#include "engine/spatial/objects/decoded_mix.h"
#include "engine/spatial/objects/panner.h"

namespace mivo {

// What renders into one set of speakers.
struct renderer_core_s {
  speaker_set_t speakers;
  object_panner_s panner;
  object_shaping_s shaping;
};

// A bed with surrounds but no back speakers also has a core with them, whose gains can be folded down.
struct renderer_core_pair_s {
  renderer_core_s bed;
  bool can_fold;
  renderer_core_s with_backs;
};

// The grids of the two cores' panners, for spreading objects with size.
struct renderer_grids_s {
  grid_weights_s *bed, *with_backs;
};

// Room for both grids, counted or taken by `carver`.
renderer_grids_s renderer_grids_carve(Carver& carver, uint32_t speaker_groups);

// Without grids, objects with size sound from their centre.
void renderer_cores_init(renderer_core_pair_s* cores, uint32_t speaker_groups, renderer_grids_s grids = {});

// Each returns the norm of the gains that it writes. An element without a position leaves them as they are.
float object_gains_compute(const renderer_core_s& core, const object_element_s& element,
                           const metadata_decoded_mix_s& mix, BedGains& gains);

// The same for objects with size; every other element is silent.
float sized_object_gains_compute(const renderer_core_s& core, const object_element_s& element,
                                 BedGains& gains);

// The gains over the bed, through the core that the frame's mix mode asks for. The norm is that before the
// fold.
float layout_fold(const renderer_core_pair_s& cores, const object_element_s& element,
                  const metadata_decoded_mix_s& mix, BedGains& gains);

}  // namespace mivo
