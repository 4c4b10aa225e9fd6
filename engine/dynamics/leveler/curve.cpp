/*
 * Produces the curves that give a gain for a loudness, and the smoothing coefficients that go with
 * metadata. A curve has a cut side and a boost side, each a knee followed by a straight line up to
 * a limit. The sides come from three sources: preset tables fixed at compile time, metadata points
 * converted from dB, and a direct description by start, slope and width that replaces only the cut
 * side. The pieces are chosen so that the line takes over at the gain where the knee ends.
 */
#include "engine/dynamics/leveler/curve.h"

#include <algorithm>
#include <cmath>

#include "engine/core/base/level_math.h"

namespace mivo {
namespace {

// A preset's side: its knee starts level and bends over into the line.
struct SoftKnee {
  float start;
  float end;
  // Times the squared distance from `start`. In the first leveling preset the knee ends at -18.08
  // * 0.01383^2 = -0.00346, and the line gives -0.5 * 0.01383 + 0.00346, the same. The slopes
  // match there too: 2 * -18.08 * 0.01383 = -0.5.
  float bend;
  float slope;
  float offset;

  constexpr leveler_curve_side_s up_to(float limit) const {
    return {start, end, limit, 0, bend, slope, offset};
  }
};

constexpr leveler_curve_s leveling(float knee_width, float bend, float slope, float offset) {
  constexpr float kLowest = -0.128865913f;  // three halvings of loudness
  // The boost side mirrors the cut side through the origin: width, bend and offset change sign,
  // while the slope stays.
  return {SoftKnee{0, knee_width, bend, slope, offset}.up_to(1),
          SoftKnee{0, -knee_width, -bend, slope, -offset}.up_to(kLowest)};
}

constexpr leveler_curve_s compression(const SoftKnee& cut, float bend, float slope, float offset) {
  // The limit again lies three halvings of loudness below the start of the knee: -0.02187 -
  // 0.12887 = -0.15073.
  return {cut.up_to(1), SoftKnee{-0.0218650736f, -0.0356935933f, bend, slope, offset}.up_to(-0.150730982f)};
}

constexpr double kLoudnessPerDb = 0.003429012;

// A point of a metadata curve, in loudness.
struct Point {
  double level;
  double gain;
};

Point point_from(const mivo_vr_drc_point_s& db) {
  return {db.level * kLoudnessPerDb, db.gain * kLoudnessPerDb};
}

double slope_between(Point a, Point b) {
  // Repeated points share a level, and the check turns what would be a division by zero into a
  // flat line.
  return a.level == b.level ? 0 : (b.gain - a.gain) / (b.level - a.level);
}

// Straight lines from the dead zone's edge through the points given; a missing one repeats the one before.
leveler_curve_side_s metadata_side(int32_t dead_zone_edge, int32_t count, const mivo_vr_drc_point_s* points) {
  // Without points all three coincide at a gain of 0, so the side does nothing. With one point,
  // the line stays flat at that point's gain. Points after the second are ignored.
  const Point edge = point_from({dead_zone_edge, 0});
  const Point inner = count >= 1 ? point_from(points[0]) : edge;
  const Point outer = count >= 2 ? point_from(points[1]) : inner;
  const double line_slope = slope_between(inner, outer);
  // With the edge at 5 dB and points (15, -5) and (25, -15), the knee slope is -0.5, the line
  // slope -1 and the offset -5 + 15 = 10 dB, which gives -25 + 10 = -15 at the outer point.
  return {.knee_start = static_cast<float>(edge.level),
          .knee_end = static_cast<float>(inner.level),
          .limit = static_cast<float>(outer.level),
          .knee_slope = static_cast<float>(slope_between(edge, inner)),
          .knee_bend = 0,
          .line_slope = static_cast<float>(line_slope),
          .line_offset = static_cast<float>(inner.gain - line_slope * inner.level)};
}

// A metadata time counts in whole `step`s, of which a field holds fewer than `steps`. The result is the share
// of that field's range.
float time_share(int64_t time, int64_t step, int64_t steps) {
  // A time of 104 in steps of 5 counts as 20 steps, and 20 / 2048 is about 0.0098. Negative times
  // become 0, and long ones stop at the field's last step.
  return static_cast<float>(std::clamp<int64_t>(time / step, 0, steps - 1)) / static_cast<float>(steps);
}

leveler_time_constants_s metadata_times(const mivo_vr_drc_metadata_s& metadata, float time_factor) {
  constexpr float kDropTimeShare = 0.33f;
  // A time of 0 keeps nothing of the old value and avoids dividing by zero. For other times the
  // keep is below 1 only if `time_factor` is negative; it then nears 1 as the time grows.
  const auto keep = [&](float time) { return time == 0 ? 0 : exp2_approx(1 / (time * time_factor)); };
  // Each field spans 10240 (40 * 256, 20 * 512, 5 * 2048), so equal times give equal shares and
  // one factor serves them all: 1000 becomes 25 / 256 here and 50 / 512 for the fast release.
  const float release = time_share(metadata.release_time, 40, 256);
  const float fast_release = time_share(static_cast<int32_t>(metadata.fast_release_time), 20, 512);
  return {.attack = keep(time_share(metadata.attack_time, 5, 2048)),
          .fast_attack = keep(time_share(metadata.fast_attack_time, 5, 2048)),
          .release = keep(release),
          .fast_release = keep(fast_release),
          .drop_release = keep(kDropTimeShare * release),
          .fast_drop_release = keep(kDropTimeShare * fast_release)};
}

}  // namespace

// The slope runs from -0.5, which halves a deviation in loudness, to -1, which removes it. The
// knee narrows to nothing over the last three presets.
constinit const LevelerPresets kLevelingCurves = {
    leveling(0.0138285188f, -18.0785809f, -0.5f, 0.0034571297f),
    leveling(0.0138285188f, -20.1447048f, -0.557142854f, 0.00385223026f),
    leveling(0.0138285188f, -22.2108269f, -0.614285707f, 0.00424733106f),
    leveling(0.0138285188f, -24.2769508f, -0.671428561f, 0.00464243162f),
    leveling(0.0138285188f, -26.3430748f, -0.728571415f, 0.00503753219f),
    leveling(0.0138285188f, -28.4091988f, -0.785714269f, 0.00543263275f),
    leveling(0.0138285188f, -30.4753227f, -0.842857182f, 0.00582773332f),
    leveling(0.0138285188f, -32.5414467f, -0.899999976f, 0.00622283341f),
    leveling(0.00729917921f, -65.0758133f, -0.949999988f, 0.00346711022f),
    leveling(1.84689175e-09f, 0, -1, 9.23445875e-10f),
    leveling(0, 0, -1, 0),
};

// In the last three presets only the cut side still changes: its knee moves down to start at 0,
// while the boost slope stays at -0.9.
constinit const LevelerPresets kCompressionCurves = {
    compression({0.0107280323f, 0.0245565511f, -18.0785809f, -0.5f, 0.00882114563f}, 18.0785809f, -0.5f,
                -0.0143896667f),
    compression({0.0107280323f, 0.0245565511f, -20.1447048f, -0.557142854f, 0.00982927717f}, 20.1447048f,
                -0.557142854f, -0.0160342008f),
    compression({0.0107280323f, 0.0245565511f, -22.2108269f, -0.614285707f, 0.0108374078f}, 22.2108269f,
                -0.614285707f, -0.0176787339f),
    compression({0.0107280323f, 0.0245565511f, -24.2769508f, -0.671428561f, 0.0118455384f}, 24.2769508f,
                -0.671428561f, -0.019323267f),
    compression({0.0107280323f, 0.0245565511f, -26.3430748f, -0.728571415f, 0.0128536699f}, 26.3430748f,
                -0.728571415f, -0.0209678002f),
    compression({0.0107280323f, 0.0245565511f, -28.4091988f, -0.785714269f, 0.0138618005f}, 28.4091988f,
                -0.785714269f, -0.0226123333f),
    compression({0.0107280323f, 0.0245565511f, -30.4753227f, -0.842857182f, 0.0148699321f}, 30.4753227f,
                -0.842857182f, -0.0242568683f),
    compression({0.0107280323f, 0.0245565511f, -32.5414467f, -0.899999976f, 0.0158780627f}, 32.5414467f,
                -0.899999976f, -0.0259013996f),
    compression({0.00836414751f, 0.0221926663f, -32.5414467f, -0.899999976f, 0.0137505662f}, 32.5414467f,
                -0.899999976f, -0.0259014014f),
    compression({0.00590650644f, 0.0197350252f, -32.5414467f, -0.899999976f, 0.011538689f}, 32.5414467f,
                -0.899999976f, -0.0259014014f),
    compression({0, 0.0138285188f, -36.1571617f, -1, 0.0069142594f}, 32.5414467f, -0.899999976f,
                -0.0259014014f),
};

// The caller gives the slope of output over input, and the gain's slope is 1 less. A start of 0,
// an output slope of 0.5 and a width of 0.01383 reproduce the cut side of the first leveling
// preset.
void volume_leveler_curve_build(leveler_curve_s* curve, float start, float output_slope, float width) {
  constexpr float kNarrowestKnee = 1e-8f;
  const float slope = output_slope - 1;
  // The knee reaches the line's slope after `width`; for almost no width the bend is 0, as the
  // division would blow up.
  const float bend = std::abs(width) >= kNarrowestKnee ? slope / (2 * width) : 0;
  // The limit is read from the curve being replaced, so it must be set beforehand.
  curve->cut =
      SoftKnee{start, start + width, bend, slope, -(start + width / 2) * slope}.up_to(curve->cut.limit);
}

leveler_metadata_profile_s volume_leveler_metadata_curve_build(const mivo_vr_drc_metadata_s& metadata,
                                                               float time_factor) {
  // A reference outside this range is moved to its nearer end: -35 dB counts as -31.
  constexpr int32_t kLowestReferenceDb = -31, kHighestReferenceDb = -7;
  return {
      .curve = {.cut = metadata_side(metadata.dead_zone_high, metadata.cut_count, metadata.cut_points),
                .boost = metadata_side(metadata.dead_zone_low, metadata.boost_count, metadata.boost_points)},
      .times = metadata_times(metadata, time_factor),
      .reference =
          level_from_db(std::clamp(metadata.reference_level, kLowestReferenceDb, kHighestReferenceDb))};
}

}  // namespace mivo
