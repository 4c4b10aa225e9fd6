// The record in which another process sends the listener's eye coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "apo/portable/param_record.h"

// The record's head. The payload follows it, in the format of param_record.h.
struct RealTimeParams {
  std::array<uint8_t, 16> header;  // means nothing here
  uint32_t payloadLength;
};
static_assert(sizeof(RealTimeParams) == 20);

inline constexpr uint32_t kEyeCoordinateCount = 6;

struct RealTimeParamsData {
  bool present = false;
  uint32_t count = 0;
  int32_t coordinates[kEyeCoordinateCount] = {};  // left eye x, y, z, right eye x, y, z
};

namespace ParamRecordDecoder {

// The payload is one optional array of exactly six values. What follows it is ignored.
DecodeResult DecodeRealTimeParams(std::span<const uint8_t> payload, RealTimeParamsData& out);

}  // namespace ParamRecordDecoder
