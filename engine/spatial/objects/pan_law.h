// The law by which the panner shares a value between the two neighbouring stops that bracket it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <utility>

#include "engine/primitives/elementary.h"

namespace mivo {

// The cosine and the sine of a share of a quarter turn, each exactly 0 at its end.
inline std::pair<float, float> crossfade(float share) {
  const float angle = std::min(share, 1 - share) * (std::numbers::pi_v<float> / 2);
  const float nearer = elementary::cos(angle), farther = elementary::sin(angle);
  return share > 0.5f ? std::pair(farther, nearer) : std::pair(nearer, farther);
}

// Calls `feed(index, gain)` for the one or two of the rising `stops` that share `value`.
template <typename Feed>
void pan_along(std::span<const float> stops, float value, Feed feed) {
  if (value <= stops.front()) return feed(0, 1.0f);
  if (value >= stops.back()) return feed(stops.size() - 1, 1.0f);
  const auto upper = static_cast<size_t>(std::ranges::lower_bound(stops, value) - stops.begin());
  const auto [lower_gain, upper_gain] =
      crossfade((value - stops[upper - 1]) / (stops[upper] - stops[upper - 1]));
  feed(upper - 1, lower_gain);
  feed(upper, upper_gain);
}

}  // namespace mivo
