// Objects with size, spread over a grid of positions around their centre.
#pragma once

#include "engine/spatial/objects/panner.h"

namespace mivo {

// `at_centre` is the point panning of the element at `position`, its centre, in `zone`. The result adds the
// speakers that the zone's grid lines around the centre reach, more of them and more strongly the larger the
// element, and has unit energy, as the point panning has. Without a size it is `at_centre` itself.
BedGains object_size_spread(const object_panner_s& panner, const pan_zone_s& zone,
                            const object_element_s& element, room_position_s position,
                            const BedGains& at_centre);

}  // namespace mivo
