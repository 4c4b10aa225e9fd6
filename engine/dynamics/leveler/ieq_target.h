// The spectrum that the ieq aims for, as each band's share of the linear loudness.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dynamics/band_row.h"

namespace mivo {

struct ieq_target_s {
  BandRow curve;  // sums to 16
  float sum;      // before that scaling; 0: there is no target
};

size_t ieq_target_size(uint32_t bands);

// Builds the target in `memory` from one level130 value per band.
ieq_target_s* ieq_target_prepare(const float* targets, uint32_t bands, void* memory);

// A quarter of a linear loudness pattern, with its gaps filled up to a floor so that the ieq does not try to
// raise what is not there. Returns a sixteenth of the result's sum.
float ieq_target_weight(BandRow& weighted, const BandRow& pattern, uint32_t bands);

}  // namespace mivo
