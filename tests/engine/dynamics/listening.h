// What the tests of the dynamics modules share when they listen through the public interface.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/engine_rig.h"

namespace test {

// One rate per set of tables, and one with bins above the last band.
inline const auto kTableRates = testing::Values(32000u, 44100u, 48000u, 96000u);

// With no gain but that of the module under test.
struct PlainEngine : Engine {
  explicit PlainEngine(uint32_t sample_rate = 48000, uint32_t mode = MIVO_VR_MODE_MONO)
      : Engine(plain_info(sample_rate)) {
    set_mode(mode);
    mivo_vr_volmax_boost_set(*this, 0);
  }

  Signal play(const Signal& input) { return run({input})[0]; }
  Signal pink(double level_db, double seconds, uint32_t seed = 1) const {
    return pink_noise(level_db, frames(seconds), rate(), seed);
  }
  Signal tone(double hz, double level_db, double seconds) const {
    return sine(hz, level_db, frames(seconds), rate());
  }

  // Both compare the second half of the output with the input that it came from.
  double gain_db(const Signal& output, const Signal& input) const {
    return rms_db(settled(output)) - rms_db(source_of_settled(input));
  }
  double gain_db(const Signal& output, const Signal& input, double low_hz, double high_hz) const {
    return band_db(settled(output), low_hz, high_hz, rate()) -
           band_db(source_of_settled(input), low_hz, high_hz, rate());
  }

  double gain_of(const Signal& input) { return gain_db(play(input), input); }

 private:
  Samples source_of_settled(Samples input) const {
    return input.subspan(input.size() / 2 - latency(), settled(input).size());
  }
};

}  // namespace test
