// From band levels to loudness and back.
#pragma once

#include <cstdint>

#include "engine/dynamics/band_row.h"

namespace mivo {

// Where each band's curve begins. A level at or below it has the lowest loudness there is.
extern const BandRow kLowestAudibleLevels;

BandRow volume_leveler_loudness_from_level(const BandRow& levels);
BandRow volume_leveler_level_from_loudness(const BandRow& loudness);

// The loudness of each band once the weak ones are raised to a floor under the strong ones. A narrow sound
// thus counts much as a broad one of its level does, and is not taken for quiet.
BandRow volume_leveler_loudness_floor(const BandRow& levels, uint32_t bands);

// The total loudness of a spectrum.
float volume_leveler_loudness_sum(const BandRow& loudness, uint32_t bands);

}  // namespace mivo
