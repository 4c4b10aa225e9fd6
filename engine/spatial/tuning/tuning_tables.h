// From the fields of a payload or an image to the two tuning records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/spatial/tuning/tuning_fields.h"

namespace mivo {

// The scale of the panned mode in an image, and what a payload's scales start from: a cube with its faces
// one metre from the listener.
inline constexpr std::array<uint16_t, kRoomScaleWords> kUnitRoomScaleWords = {
    0x8000, 0x7FFF, 0x8000, 0x7FFF, 0x8000, 0x7FFF, 28406, 1, 18900, 18900, 18900, 18900, 1890};

RoomScale room_scale_from_words(const std::array<uint16_t, kRoomScaleWords>& words);

// Whether every array fits its table, every delay its line, and every exponent a float.
bool tuning_fits(const TuningFields& fields, const tuning_header_s& header);

// Data made for one rate also serves its multiples, which run as that rate with a longer block. A requested
// rate of 0 stands for any.
bool tuning_serves_rate(uint32_t tuning_rate, uint32_t requested_rate);

// The bytes that the records and their tables need, wherever they start.
size_t tuning_tables_size(const tuning_header_s& header);

// Builds both records in `memory` from fields that fit.
loaded_tuning_s tuning_tables_convert(const TuningFields& fields, const tuning_header_s& header,
                                      void* memory);

}  // namespace mivo
