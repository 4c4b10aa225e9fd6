// One frame of side metadata: whether it is sound, a copy that outlives the caller's, and its meaning at a
// given time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/mivo_vr.h"
#include "engine/spatial/objects/object_element.h"

namespace mivo {

// Nothing else here, and nothing in the queue, may be given a frame that fails this.
bool metadata_frame_is_valid(const side_metadata_frame_s& frame, uint32_t max_objects);

struct metadata_limits_s {
  uint32_t objects;
  uint32_t update_points;
};

// 0 for limits outside what a frame can hold.
size_t metadata_slot_size(metadata_limits_s limits);

// Copies `frame` and all that it points at into `buffer`. The copy always has object entries and a mix
// record.
const side_metadata_frame_s* metadata_slot_fill(metadata_limits_s limits, void* buffer,
                                                const side_metadata_frame_s& frame);

// Samples from the start of the frame.
uint32_t metadata_point_time(const side_metadata_frame_s& frame, uint32_t point);

// The update point in force `age` samples into the frame; none before the first.
std::optional<uint32_t> metadata_point_at(const side_metadata_frame_s& frame, uint32_t age);

// Decodes a copy's elements at one update point, and returns their count.
uint32_t metadata_elements_decode(const side_metadata_frame_s& frame, uint32_t point,
                                  object_element_s* elements);

}  // namespace mivo
