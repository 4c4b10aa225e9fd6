// A circular line of slots, each holding the four room channels.
#pragma once

#include <array>
#include <cstdint>

#include "engine/primitives/complex.h"
#include "engine/spatial/tuning/tuning_records.h"

namespace mivo {

// Four neighbouring bins of every room channel. A slot is one of these per group of bins.
using RoomGroup = std::array<Complex4, kRoomChannels>;

struct delay_line_s {
  RoomGroup* data;
  uint32_t groups;  // of a slot
  uint32_t length;  // slots, at least 1
  uint32_t write;
};

inline RoomGroup* delay_line_current(const delay_line_s& line) {
  return line.data + line.write * line.groups;
}

// The slot `delay` places before the current one, up to the line's length.
inline const RoomGroup* delay_line_tap(const delay_line_s& line, uint32_t delay) {
  const uint32_t slot = line.write >= delay ? line.write - delay : line.write + line.length - delay;
  return line.data + slot * line.groups;
}

// Returns the slot that was current.
inline RoomGroup* delay_line_advance(delay_line_s& line) {
  RoomGroup* slot = delay_line_current(line);
  if (++line.write == line.length) line.write = 0;
  return slot;
}

}  // namespace mivo
