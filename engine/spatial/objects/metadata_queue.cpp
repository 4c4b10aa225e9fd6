/*
 * Keeps copies of metadata frames in slots sorted by start, and answers which update applies at an
 * offset. Pushing removes frames that start at or after the new one, so starts strictly ascend,
 * and the searches and the dropping of old frames rely on that. Advancing lowers the starts
 * instead of moving a clock. All memory is carved once at initialisation, and each slot keeps its
 * own buffer from then on. The lookups share find_update, which falls back to older frames.
 */
#include "engine/spatial/objects/metadata_queue.h"

#include <algorithm>

#include "engine/core/base/memory.h"

namespace mivo {
namespace {

struct Slot {
  // Turns negative once the frame's start has passed.
  int32_t start;  // an offset
  const side_metadata_frame_s* frame;
  void* buffer;
};

}  // namespace

struct metadata_queue_s {
  metadata_limits_s limits;
  uint32_t capacity;
  uint32_t window;
  uint32_t count;
  Slot* slots;  // the oldest first
};

namespace {

metadata_queue_s* carve_queue(Carver& carver, metadata_limits_s limits, uint32_t capacity, uint32_t window) {
  auto* queue = carver.create<metadata_queue_s>();
  Slot* slots = carver.create<Slot>(capacity);
  for (uint32_t slot = 0; slot < capacity; ++slot) {
    // Requested even while measuring, when `slots` is null, so that both passes take the same
    // bytes.
    void* buffer = carver.take_bytes(metadata_slot_size(limits));
    if (slots) slots[slot].buffer = buffer;
  }
  if (queue) *queue = {limits, capacity, window, 0, slots};
  return queue;
}

void drop_oldest(metadata_queue_s* queue) {
  // Rotating rather than overwriting keeps the dropped slot's buffer for reuse: A B C becomes B C
  // A with a count of 2, and the next push fills A. Frame pointers stay valid, as the buffers
  // themselves do not move.
  std::rotate(queue->slots, queue->slots + 1, queue->slots + queue->count);
  --queue->count;
}

// Of a frame that has started by `offset`.
uint32_t age_at(const Slot& slot, uint32_t offset) { return offset - static_cast<uint32_t>(slot.start); }

int32_t point_start(const Slot& slot, uint32_t point) {
  return slot.start + static_cast<int32_t>(metadata_point_time(*slot.frame, point));
}

// Offers `take` the update point that each frame has reached at `offset`, from the newest frame back, until
// it accepts one.
template <typename Take>
void find_update(const metadata_queue_s* queue, uint32_t offset, uint32_t max_age, Take take) {
  // The newest frame may have started without reaching its first point. If that point comes at 128
  // and the frame is 100 samples old, the frame before it still applies.
  for (int32_t index = metadata_queue_index_at(queue, offset, max_age); index >= 0; --index) {
    const Slot& slot = queue->slots[index];
    // Older frames have only greater ages, so the search can end here.
    if (age_at(slot, offset) > max_age) return;
    const auto point = metadata_point_at(*slot.frame, age_at(slot, offset));
    if (point && take(slot, *point)) return;
  }
}

}  // namespace

size_t metadata_queue_size(metadata_limits_s limits, uint32_t capacity) {
  // The window does not affect the size, so 0 will do.
  return carved_size(carve_queue, limits, capacity, 0u);
}

metadata_queue_s* metadata_queue_init(metadata_limits_s limits, uint32_t capacity, uint32_t window,
                                      void* memory) {
  Carver carver(memory);
  return carve_queue(carver, limits, capacity, window);
}

void metadata_queue_clear(metadata_queue_s* queue) { queue->count = 0; }

void metadata_queue_push(metadata_queue_s* queue, const side_metadata_frame_s* frame, uint32_t offset) {
  const auto start = static_cast<int32_t>(offset);
  while (queue->count > 0 && queue->slots[queue->count - 1].start >= start) --queue->count;
  // Tested after the replaced frames are gone, so the oldest is lost only if they made no room.
  if (metadata_queue_full(queue)) drop_oldest(queue);
  Slot& slot = queue->slots[queue->count++];
  slot.start = start;
  slot.frame = metadata_slot_fill(queue->limits, slot.buffer, *frame);
}

bool metadata_queue_full(const metadata_queue_s* queue) {
  return queue->count > 0 && queue->count == queue->capacity;
}

void metadata_queue_advance(metadata_queue_s* queue, uint32_t samples) {
  for (uint32_t slot = 0; slot < queue->count; ++slot)
    queue->slots[slot].start -= static_cast<int32_t>(samples);
  // With a window of 2048, a frame at -2047 stays and one at -2048 goes. Starts ascend, so looking
  // at the front is enough.
  while (queue->count > 0 && queue->slots[0].start <= -static_cast<int32_t>(queue->window))
    drop_oldest(queue);
}

int32_t metadata_queue_index_at(const metadata_queue_s* queue, uint32_t offset, uint32_t max_age) {
  auto index = static_cast<int32_t>(queue->count) - 1;
  while (index >= 0 && queue->slots[index].start > static_cast<int32_t>(offset)) --index;
  // The loop has passed over frames that start after `offset`, for which the unsigned age would
  // wrap. An age equal to `max_age` still counts.
  return index >= 0 && age_at(queue->slots[index], offset) <= max_age ? index : -1;
}

metadata_update_s metadata_queue_elements_at(const metadata_queue_s* queue, uint32_t offset, uint32_t max_age,
                                             metadata_decoded_mix_s* mix, object_element_s* elements) {
  metadata_update_s update{};
  find_update(queue, offset, max_age, [&](const Slot& slot, uint32_t point) {
    const uint32_t count = metadata_elements_decode(*slot.frame, point, elements);
    // A frame without elements is passed over for an older one, and `mix` is left untouched.
    if (count == 0) return false;
    *mix = metadata_mix_decode(*slot.frame);
    const uint32_t ramp = slot.frame->update_points[point].ramp_length;
    const uint32_t elapsed = age_at(slot, offset) - metadata_point_time(*slot.frame, point);
    // The minimum stops the subtraction from wrapping: a ramp of 256 has 160 left after 96
    // samples, and 0 after 300.
    update = {count, ramp, ramp - std::min(ramp, elapsed)};
    return true;
  });
  return update;
}

std::optional<int32_t> metadata_queue_block_start(const metadata_queue_s* queue, uint32_t offset,
                                                  uint32_t max_age) {
  std::optional<int32_t> start;
  find_update(queue, offset, max_age, [&](const Slot& slot, uint32_t point) {
    // A frame that started at -200 with its point at 64 gives -136.
    start = point_start(slot, point);
    return true;
  });
  return start;
}

std::optional<int32_t> metadata_queue_next_update(const metadata_queue_s* queue, uint32_t offset) {
  std::optional<int32_t> next;
  // Looks at all points of all frames, since a frame's later points may fall after the next
  // frame's start. An update exactly at `offset` counts, and an empty queue gives no value.
  for (uint32_t index = 0; index < queue->count; ++index) {
    const Slot& slot = queue->slots[index];
    for (uint32_t point = 0; point < slot.frame->update_point_count; ++point) {
      const int32_t start = point_start(slot, point);
      if (start >= static_cast<int32_t>(offset)) next = std::min(start, next.value_or(start));
    }
  }
  return next;
}

}  // namespace mivo
