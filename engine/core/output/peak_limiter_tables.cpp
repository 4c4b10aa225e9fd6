/*
 * Builds the limiter's constant data at compile time and looks it up. Smoothing records are found
 * by how long a sub-block lasts, so one record serves several pairs of length and rate. Fades and
 * hold counts are found by length alone. Both lookups go through the same list of lengths, so a
 * length missing there is refused by each.
 */
#include <algorithm>
#include <array>
#include <iterator>

#include "engine/core/output/peak_limiter.h"
#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

// The record for every sub-block that lasts as long as `samples` do at `rate`.
struct Timing {
  uint32_t samples;
  uint32_t rate;
  peak_limiter_rate_record_s record;
};

// From coefficients in 1/65536.
constexpr peak_limiter_rate_record_s record(float slow_attack, float slow_release, float release,
                                            float half_release) {
  constexpr float kOne = 65536;
  // Each share is stored with its complement to 1, and dividing by a power of two keeps both
  // exact: 65346 gives about 0.9971 with a rest of 190/65536.
  return {slow_attack / kOne,      1 - slow_attack / kOne, slow_release / kOne,
          1 - slow_release / kOne, release / kOne,         half_release / kOne};
}

constexpr Timing kTimings[] = {
    {32, 192000, record(65346, 65488, 64040, 64784)}, {32, 176400, record(65330, 65484, 63908, 64718)},
    {40, 192000, record(65300, 65476, 63670, 64596)}, {40, 176400, record(65278, 65472, 63508, 64514)},
    {32, 96000, record(65158, 65442, 62576, 64040)},  {32, 88200, record(65124, 65432, 62318, 63906)},
    {40, 96000, record(65064, 65418, 61858, 63670)},  {40, 88200, record(65022, 65408, 61542, 63508)},
    {32, 64000, record(64970, 65394, 61148, 63304)},  {40, 64000, record(64830, 65358, 60096, 62758)},
    {32, 48000, record(64784, 65346, 59750, 62576)},  {32, 44100, record(64718, 65330, 59264, 62322)},
    {40, 48000, record(64596, 65300, 58386, 61858)},  {40, 44100, record(64514, 65278, 57792, 61542)},
    {32, 32000, record(64410, 65252, 57052, 61148)},  {40, 32000, record(64132, 65182, 55108, 60096)},
    {64, 48000, record(64040, 65158, 54476, 59750)},  {64, 44100, record(63908, 65126, 53592, 59264)},
    {40, 24000, record(63670, 65064, 52016, 58386)},  {64, 32000, record(63304, 64970, 49668, 57052)},
    {64, 24000, record(62576, 64784, 45282, 54476)},
};

// A raised cosine in 16-bit steps. It and its mirror image never add up to more than 1.
template <uint32_t Length>
constexpr std::array<float, Length> kFade = [] {
  constexpr int64_t kOne = 32768;
  std::array<float, Length> window{};
  for (uint32_t k = 0; k < Length; ++k) {
    const int64_t steps = constant::nearest(kOne * (0.5 - 0.5 * constant::cos_pi((k + 0.5) / Length)));
    // The cap keeps every point below 1: at length 256 the last one lies near 32767.7 steps and
    // would round to 32768.
    window[k] = static_cast<float>(std::min(steps, kOne - 1)) / kOne;
  }
  return window;
}();

struct Shape {
  uint32_t sub_block;
  uint32_t hold;
  const float* window;
};

constexpr Shape kShapes[] = {
    {32, kLimiterMaxHold, kFade<32>.data()},
    {40, 2, kFade<40>.data()},
    {64, 1, kFade<64>.data()},
    {128, 1, kFade<128>.data()},
    {kLimiterMaxSubBlock, 1, kFade<kLimiterMaxSubBlock>.data()},
};

Shape shape_of(uint32_t sub_block) {
  const auto* shape = std::ranges::find(kShapes, sub_block, &Shape::sub_block);
  return shape == std::end(kShapes) ? Shape{} : *shape;
}

}  // namespace

const peak_limiter_rate_record_s* peak_limiter_rate_table_get(uint32_t sub_block, uint32_t rate_index) {
  // Duration alone is not enough: 16 samples at 24000 last as long as 32 at 48000 and would find a
  // record, though that length has no fade.
  if (rate_index >= std::size(kLimiterRates) || !shape_of(sub_block).window) return nullptr;
  for (const Timing& timing : kTimings) {
    // Cross-multiplying compares durations without a division: 64 * 192000 equals 256 * 48000, so
    // 256 samples at 192000 share the record of 64 at 48000.
    if (timing.samples * kLimiterRates[rate_index] == sub_block * timing.rate) return &timing.record;
  }
  return nullptr;
}

uint32_t peak_limiter_window_select(uint32_t sub_block, const float** window) {
  const Shape shape = shape_of(sub_block);
  *window = shape.window;
  return shape.hold;
}

}  // namespace mivo
