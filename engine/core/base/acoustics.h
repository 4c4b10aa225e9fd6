// Angles and path lengths, as the headphone and the speaker renderers both count them.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/primitives/elementary.h"

namespace mivo {

inline constexpr float kSecondsPerMetre = 0.0029129044f;  // sound travels 343.3 m/s

inline constexpr int32_t kAngleUnitsPerDegree = 128;  // the unit of a head orientation

struct CosSin {
  float cos;
  float sin;
};

inline CosSin cos_sin_of(int32_t angle) {
  constexpr float kRadiansPerUnit = 0x1p-15f * 1.1170107f * 4;  // pi / (180 * 128)
  const float radians = static_cast<float>(angle) * kRadiansPerUnit;
  return {elementary::cos(radians), elementary::sin(radians)};
}

}  // namespace mivo
