/*
 * Gives a gain for each base rate and bin, all of them 1.
 */
#pragma once

#include "engine/core/base/geometry.h"

namespace mivo {

inline constexpr PerBaseRate<PerBin<float>> kCrosstalkCompensation = [] {
  PerBaseRate<PerBin<float>> gains{};
  for (auto& rate : gains) rate.fill(1);
  return gains;
}();

}  // namespace mivo
