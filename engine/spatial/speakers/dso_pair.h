// The pair filter of the speaker optimisation: cancels the crosstalk of one speaker pair for its spacing, the
// listener's distance and the orientation of the head.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

struct dso_pair_s;

struct dso_geometry_s {
  float interval;                        // metres between the speakers
  uint32_t distance;                     // cm
  std::array<int32_t, 3> orientation{};  // yaw, pitch and roll in 1/128 degree
  uint32_t start_bin = 0;                // the first that is cancelled
};

// Mono signals, in channel 0 of each buffer, that join both speakers after the filter.
struct dso_additions_s {
  const mivo_vr_band_buffer_s* centre = nullptr;
  const mivo_vr_band_buffer_s* side = nullptr;
};

size_t dso_pair_size();
size_t dso_pair_scratch_size();
dso_pair_s* dso_pair_init(uint32_t base_rate, void* memory);

// Forgets the smoothed energies; the design stays.
void dso_pair_reset(dso_pair_s* pair);

// Designs again for a new interval or start bin, after 3 degrees of turning, or more than 10 cm of travel.
void dso_pair_geometry_update(dso_pair_s* pair, const dso_geometry_s& geometry);

// One slot, in place, with the last design.
void dso_pair_apply(dso_pair_s* pair, float* left, float* right, const uint32_t* band_ends, void* scratch);

// Follows the geometry and filters channels 0 and 1 in place.
void dso_pair_process(dso_pair_s* pair, const mivo_vr_band_buffer_s& channels,
                      const dso_additions_s& additions, const dso_geometry_s& geometry,
                      const uint32_t* band_ends, void* scratch);

}  // namespace mivo
