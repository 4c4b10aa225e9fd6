// Holds the DRC record and the trim of each call of object input until its audio reaches the chain.
//
// A position is that of a call's last sample, counted from the start of the block in hand.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/mivo_vr.h"

namespace mivo {

template <typename T>
struct TimedQueue {
  struct Entry {
    uint32_t position;
    T value;
  };
  std::array<Entry, 12> entries;  // by rising position
  uint32_t count;

  void drop_oldest() { std::shift_left(entries.begin(), entries.begin() + count--, 1); }

  // Replaces the entries at or after `position`, and the oldest one if there is no room.
  void push(const T& value, uint32_t position) {
    while (count > 0 && entries[count - 1].position >= position) --count;
    if (count == entries.size()) drop_oldest();
    entries[count++] = {position, value};
  }

  // The newest entry whose call covers the end of this block, else the oldest if its call has begun, else
  // null.
  const T* due(uint32_t call_length) const {
    constexpr uint32_t kBlockEnd = kBaseBlockLength - 2;
    for (uint32_t index = count; index-- > 0;) {
      const uint32_t position = entries[index].position;
      if (position <= kBlockEnd + call_length && (position >= kBlockEnd || index == 0))
        return &entries[index].value;
    }
    return nullptr;
  }

  void age(uint32_t samples) {
    for (uint32_t index = 0; index < count; ++index)
      entries[index].position -= std::min(entries[index].position, samples);
  }
};

struct drc_metadata_queue_s {
  TimedQueue<mivo_vr_drc_metadata_s> drc;
  TimedQueue<int32_t> trim;
  uint32_t call_length;  // samples
};

// A DRC record ends with its call. A trim stays until the next one is due.
inline void drc_metadata_queue_advance(drc_metadata_queue_s* queue, uint32_t samples) {
  auto& [drc, trim, call_length] = *queue;
  while (drc.count > 0 && drc.entries[0].position < samples) drc.drop_oldest();
  while (trim.count > 1 && trim.entries[0].position < samples && trim.entries[1].position < call_length)
    trim.drop_oldest();
  drc.age(samples);
  trim.age(samples);
}

}  // namespace mivo
