// The record in which another process sends the listener's eye coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint32_t kEyeCoordinateCount = 6;

struct RealTimeParamsData {
  bool present = false;
  uint32_t count = 0;
  int32_t coordinates[kEyeCoordinateCount] = {};  // left eye x, y, z, right eye x, y, z
};
