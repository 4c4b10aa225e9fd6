// Holds frames of side metadata until the audio that they describe has come through the filterbanks.
//
// An offset counts samples from "now", which metadata_queue_advance moves on. A frame is found for at most
// `max_age` samples after its start, and kept for the queue's window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/spatial/objects/decoded_mix.h"
#include "engine/spatial/objects/metadata_frame.h"

namespace mivo {

struct metadata_queue_s;

size_t metadata_queue_size(metadata_limits_s limits, uint32_t capacity);
metadata_queue_s* metadata_queue_init(metadata_limits_s limits, uint32_t capacity, uint32_t window,
                                      void* memory);
void metadata_queue_clear(metadata_queue_s* queue);

// Copies a valid frame that starts at `offset`. It replaces the frames that start there or later, and the
// oldest one if there is no room.
void metadata_queue_push(metadata_queue_s* queue, const side_metadata_frame_s* frame, uint32_t offset);
bool metadata_queue_full(const metadata_queue_s* queue);
void metadata_queue_advance(metadata_queue_s* queue, uint32_t samples);

// The last frame to have started by `offset`, counted from the oldest; -1 if there is none.
int32_t metadata_queue_index_at(const metadata_queue_s* queue, uint32_t offset, uint32_t max_age);

struct metadata_update_s {
  uint32_t elements;  // 0: nothing is in force, and nothing was written
  uint32_t ramp_length;
  uint32_t remaining_ramp;
};

// Decodes the update in force at `offset`.
metadata_update_s metadata_queue_elements_at(const metadata_queue_s* queue, uint32_t offset, uint32_t max_age,
                                             metadata_decoded_mix_s* mix, object_element_s* elements);

// The offset at which that update began; negative if it lies in the past.
std::optional<int32_t> metadata_queue_block_start(const metadata_queue_s* queue, uint32_t offset,
                                                  uint32_t max_age);

// The offset of the first update that begins at `offset` or later.
std::optional<int32_t> metadata_queue_next_update(const metadata_queue_s* queue, uint32_t offset);

}  // namespace mivo
