// The leveler's static curves: a gain in loudness over how far the loudness lies from its reference.
#pragma once

#include <array>

#include "engine/dynamics/leveler/tables.h"
#include "engine/mivo_vr.h"
#include "engine/primitives/simd.h"

namespace mivo {

// Going outward from a dead zone: a knee, a line, and from `limit` on a constant.
struct leveler_curve_side_s {
  float knee_start;
  float knee_end;
  float limit;
  float knee_slope;  // gain = (knee_bend d + knee_slope) d, with d = x - knee_start
  float knee_bend;
  float line_slope;  // gain = line_slope x + line_offset
  float line_offset;
};

struct leveler_curve_s {
  leveler_curve_side_s cut;    // above the dead zone
  leveler_curve_side_s boost;  // below it
};

// One curve per leveler amount: for the slow gain that brings a programme to the target, and for the
// compressor that works on what is left.
using LevelerPresets = std::array<leveler_curve_s, 11>;
extern const LevelerPresets kLevelingCurves;
extern const LevelerPresets kCompressionCurves;

inline f32x4 volume_leveler_curve_eval(const leveler_curve_s& curve, f32x4 x) {
  const auto knee = [](const leveler_curve_side_s& side, f32x4 at) {
    const f32x4 d = at - side.knee_start;
    return (side.knee_bend * d + side.knee_slope) * d;
  };
  const auto line = [](const leveler_curve_side_s& side, f32x4 at) {
    return side.line_slope * at + side.line_offset;
  };
  const auto& [cut, boost] = curve;
  const f32x4 high = min4(x, splat(cut.limit));
  const f32x4 low = max4(high, splat(boost.limit));
  f32x4 gain = low > boost.knee_end ? knee(boost, low) : line(boost, low);
  gain = high > boost.knee_start ? splat(0) : gain;
  gain = high > cut.knee_start ? knee(cut, high) : gain;
  return high > cut.knee_end ? line(cut, high) : gain;
}

inline float volume_leveler_curve_eval(const leveler_curve_s& curve, float x) {
  return volume_leveler_curve_eval(curve, splat(x))[0];
}

// Gives the cut side a parabolic knee of `width` from `start`, after which the output loudness grows by
// `output_slope` of the input's.
void volume_leveler_curve_build(leveler_curve_s* curve, float start, float output_slope, float width);

// What a stream's metadata asks of the leveler.
struct leveler_metadata_profile_s {
  leveler_curve_s curve;
  leveler_time_constants_s times;
  float reference;  // level130; takes the place of the input target
};

// Any record gives finite gains and keeps of 0..1. `time_factor` is the rate configuration's.
leveler_metadata_profile_s volume_leveler_metadata_curve_build(const mivo_vr_drc_metadata_s& metadata,
                                                               float time_factor);

}  // namespace mivo
