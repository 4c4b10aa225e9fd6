// The record in which another process sends the listener's eye coordinates: 16 bytes that mean nothing
// here, a 32-bit length, and a payload in the format of param_record.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "apo/portable/param_record.h"

inline constexpr size_t kRealTimeParamsLengthOffset = 16;
inline constexpr size_t kRealTimeParamsHeaderBytes = 20;
inline constexpr uint32_t kEyeCoordinateCount = 6;

struct RealTimeParamsData {
  bool present = false;
  uint32_t count = 0;
  int32_t coordinates[kEyeCoordinateCount] = {};  // left eye x, y, z, right eye x, y, z
};

// The payload is one optional array of exactly six values. What follows it is ignored.
DecodeResult DecodeRealTimeParams(std::span<const uint8_t> payload, RealTimeParamsData& out);
