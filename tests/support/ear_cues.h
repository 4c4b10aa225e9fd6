// What a listener takes from a pair of impulse responses to tell where a sound is.
#pragma once

#include <array>

#include "tests/support/signals.h"

namespace test {

inline constexpr std::array<double, 5> kCueOctaves = {500, 1000, 2000, 4000, 8000};

struct EarCues {
  std::array<std::array<double, kCueOctaves.size()>, 2> levels_db;  // [ear][octave]
  double right_lag_us;                                              // below 1.5 kHz

  double level_difference_db(size_t octave) const { return levels_db[0][octave] - levels_db[1][octave]; }
};

// `gain_db` is added to the levels.
EarCues ear_cues(const Audio& responses, double rate, double gain_db = 0);

// The part of each response that comes before the room's first reflection, the direct sound being at
// `arrival`.
Audio direct_sound(const Audio& responses, size_t arrival, double rate);

// The largest difference in any level or level difference.
double largest_cue_error_db(const EarCues& a, const EarCues& b);

}  // namespace test
