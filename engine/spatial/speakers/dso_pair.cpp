/*
 * Cancels the crosstalk between two speakers for a listener who may move and turn. Beyond a
 * tolerance from the geometry of the last design, the four paths are modelled again, limited,
 * scaled and inverted. The filter then works on left and right in place, slot by slot, and centre
 * and side are added after it. Init sets the sizes but designs no filter, so a geometry update
 * must precede the first apply.
 */
#include "engine/spatial/speakers/dso_pair.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/core/base/acoustics.h"
#include "engine/primitives/elementary.h"
#include "engine/spatial/speakers/dso_listener_model.h"

namespace mivo {

struct dso_pair_s {
  inverse_filter_s filter;
  const dso_rate_tables_s* tables;
  std::optional<dso_geometry_s> designed_for;
};

namespace {

constexpr uint32_t kFarthest = 400;            // cm
constexpr int64_t kToleratedTravel = 10;       // cm
constexpr int64_t kToleratedTurn = 384;        // the three angles together
constexpr float kDepthPerCentimetre = 0.005f;  // the model stands the speakers at half the distance
constexpr float kEnergyFloor = 2e-18f;

// The comparison is with the last design, not the last block, so slow drift adds up until it
// counts: a design for 60 cm holds to 70 and is replaced at 71. Widening to 64 bits keeps a
// shrinking unsigned distance from wrapping.
bool still_serves(const dso_geometry_s& design, const dso_geometry_s& now) {
  int64_t turn = 0;
  for (size_t axis = 0; axis < now.orientation.size(); ++axis)
    turn += std::abs(int64_t{now.orientation[axis]} - design.orientation[axis]);
  return now.interval == design.interval && now.start_bin == design.start_bin && turn <= kToleratedTurn &&
         std::abs(int64_t{now.distance} - design.distance) <= kToleratedTravel;
}

// In whole degrees. The polynomial follows the arc tangent only up to 1, well past the widest angle.
int32_t half_angle(float tangent) {
  constexpr float kDegreesPerRadian = 57.29578f;
  const float t = std::min(tangent, 1.0f);
  const float radians = (t - t * t) * (0.0663f * t + 0.2447f) + 0.7853982f * t;
  return std::clamp(static_cast<int32_t>(std::lround(radians * kDegreesPerRadian)), kDsoLeastAngle,
                    kDsoMostAngle);
}

// Where a point at ear height lies for a turned head. A positive yaw moves it to the left.
dso_point_s turned(float forward, float leftward, const std::array<int32_t, 3>& orientation) {
  const auto [cy, sy] = cos_sin_of(orientation[0]);
  const auto [cp, sp] = cos_sin_of(orientation[1]);
  const auto [cr, sr] = cos_sin_of(orientation[2]);
  // With the second and third angles at zero this is a turn in the horizontal plane, and upward is
  // 0. The turn preserves the distance from the head, so model_paths can take it from the unturned
  // point.
  return {forward * (cp * cy) - leftward * (cp * sy),
          forward * (cr * sy - sp * cy * sr) + leftward * (cr * cy + sp * sy * sr),
          leftward * (sp * sy * cr - sr * cy) - forward * (sr * sy + sp * cy * cr)};
}

void model_paths(dso_pair_s* pair, const dso_geometry_s& geometry) {
  const float depth = static_cast<float>(geometry.distance) * kDepthPerCentimetre;
  const float aside = geometry.interval * 0.5f;
  // At 60 cm and an interval of 0.18 m, depth is 0.3 and aside 0.09, and the tangent of 0.3 gives
  // 17 degrees.
  const int32_t angle = half_angle(aside / depth);

  // Each speaker has to stay on its own side of the nose.
  std::array<int32_t, 3> orientation = geometry.orientation;
  // For 17 degrees the yaw is held to 16, so the speakers' angles stay between 1 and 33 and
  // neither changes sign.
  const int32_t most_yaw = (angle - 1) * kAngleUnitsPerDegree;
  orientation[0] = std::clamp(orientation[0], -most_yaw, most_yaw);
  const auto yaw =
      static_cast<int32_t>(std::lround(static_cast<float>(orientation[0]) / kAngleUnitsPerDegree));

  const dso_speaker_s left = {turned(depth, aside, orientation), angle + yaw};
  const dso_speaker_s right = {turned(depth, -aside, orientation), angle - yaw};
  dso_listener_model(*pair->tables, {left, right}, elementary::hypot(depth, aside), pair->filter.paths);
}

// `cross`, no louder than `direct`.
Complex4 capped(Complex4 cross, Complex4 direct) {
  // norm is a squared magnitude, hence the root: a cross path of 0.5 against 0.4 is scaled by 0.8
  // and keeps its phase. A silent cross path fails the test and gets 1, not the quotient with its
  // zero divisor.
  return cross * (norm(cross) > norm(direct) ? sqrt4(norm(direct) / norm(cross)) : splat(1));
}

// Brings the stronger speaker of every bin to an amplitude of one half, and inverts the result.
void dso_pair_design(dso_pair_s* pair, uint32_t start_bin) {
  for (uint32_t bin = 0; bin < pair->filter.bins; bin += kLanes) {
    auto& [left, right] = pair->filter.paths[bin / kLanes];
    left.right = capped(left.right, left.left);
    right.left = capped(right.left, right.right);
    // One factor serves both speakers and keeps their balance: energies of 1 and 0.25 give a scale
    // of 0.5. It has to follow the capping, which can lower the energies.
    const f32x4 scale = 0.5f / sqrt4(max4(energy(left), energy(right)));
    left = left * scale;
    right = right * scale;
  }
  inverse_filter_design(&pair->filter, start_bin, pair->tables->bins);
}

}  // namespace

size_t dso_pair_size() { return placed_size<dso_pair_s>() + dso_listener_model_size(); }

size_t dso_pair_scratch_size() {
  // The larger of the two suffices, as the model has finished before the filter runs.
  return std::max(dso_listener_model_scratch_size(), placed_size<pair_scratch_s>());
}

dso_pair_s* dso_pair_init(uint32_t base_rate, void* memory) {
  auto* pair = place<dso_pair_s>(memory);
  pair->tables = dso_rate_tables_select(base_rate);
  pair->filter.bins = round_up(pair->tables->bins, kLanes);
  pair->filter.bands = pair->tables->bands;
  pair->filter.retention = kInverseFilterRetention[base_rate_index(base_rate)];
  pair->filter.energy_floor = kEnergyFloor;
  return pair;
}

void dso_pair_reset(dso_pair_s* pair) { pair->filter.energies = {}; }

void dso_pair_geometry_update(dso_pair_s* pair, const dso_geometry_s& geometry) {
  dso_geometry_s now = geometry;
  // Limited before the comparison, a move from 400 to 600 cm causes no new design.
  now.distance = std::min(now.distance, kFarthest);
  if (pair->designed_for && still_serves(*pair->designed_for, now)) return;
  model_paths(pair, now);
  dso_pair_design(pair, now.start_bin);
  pair->designed_for = now;
}

void dso_pair_apply(dso_pair_s* pair, float* left, float* right, const uint32_t* band_ends, void* scratch) {
  inverse_filter_apply(&pair->filter, left, right, band_ends, scratch);
}

void dso_pair_process(dso_pair_s* pair, const mivo_vr_band_buffer_s& channels,
                      const dso_additions_s& additions, const dso_geometry_s& geometry,
                      const uint32_t* band_ends, void* scratch) {
  dso_pair_geometry_update(pair, geometry);
  for (uint32_t slot = 0; slot < channels.slots; ++slot)
    dso_pair_apply(pair, channels.data[kLeft][slot], channels.data[kRight][slot], band_ends, scratch);
  if (additions.centre) pair_add_centre(channels, *additions.centre);
  if (additions.side) pair_add_centre(channels, *additions.side);
}

}  // namespace mivo
