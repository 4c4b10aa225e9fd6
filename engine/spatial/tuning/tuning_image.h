// The tuning image: the values of a payload without tags, in a fixed order, under one check word. Its second
// form adds the room's shape and three flags at the end.
#pragma once

#include <cstdint>

#include "engine/spatial/tuning/tuning_fields.h"

namespace mivo {

// Gives the bytes that the unpacked records need.
tuning_result_e tuning_image_check(Words image, uint64_t* bytes, delay_bank_config_s* config = nullptr);

// Writes `loaded` only on success. Its versions are the number of the image's form, 1 or 2.
tuning_result_e tuning_image_unpack(Words image, uint32_t requested_rate, void* memory,
                                    loaded_tuning_s* loaded);

}  // namespace mivo
