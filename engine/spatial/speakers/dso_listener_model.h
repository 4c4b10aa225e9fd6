// The four paths from a pair of speakers to the ears of a rigid sphere, for any spacing, distance and
// orientation of the head. tools/listener_model.py fits the tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/spatial/speakers/inverse_filter.h"

namespace mivo {

inline constexpr float kDsoHeadRadius = 0.0765381f;  // metres
inline constexpr int32_t kDsoLeastAngle = 5;         // degrees
inline constexpr int32_t kDsoMostAngle = 30;

// Polynomials up to the fifth degree in a direction's forward and leftward components.
inline constexpr uint32_t kDsoBasisTerms = 21;
using dso_basis = std::array<float, kDsoBasisTerms>;

// The tables are those of the left ear; the right ear hears the mirrored direction.
struct dso_rate_tables_s {
  static constexpr uint32_t kMaxBins = 36;
  using SplitBlock = std::array<float, 2 * kLanes>;

  uint32_t rate;
  uint32_t bins;   // that the model covers: up to about 5.5 kHz
  uint32_t bands;  // that hold them
  // Per four bins and per term: the response to a distant source, less the delay of its path.
  std::array<std::array<SplitBlock, kDsoBasisTerms>, kMaxBins / kLanes> responses;
};
extern const PerBaseRate<dso_rate_tables_s> kDsoRateTables;

// What the way around the head adds to the straight distance from the ear, in head diameters.
extern const dso_basis kDsoDetour;

// By distance class and speaker angle, for the near and the far ear: what turns a path's share of the
// length into its level, where a near source favours the near ear.
using dso_level_row = std::array<std::array<float, 2>, kDsoMostAngle - kDsoLeastAngle + 1>;
extern const std::array<dso_level_row, 7> kDsoLevels;

inline const dso_rate_tables_s* dso_rate_tables_select(uint32_t base_rate) {
  return &kDsoRateTables[base_rate_index(base_rate)];
}

// In metres from the centre of the head, along its own axes.
struct dso_point_s {
  float forward;
  float leftward;
  float upward;
};

struct dso_speaker_s {
  dso_point_s position;
  int32_t angle;  // degrees to its own side of the nose
};

// The terms for the direction of `point`, and how far away it is.
struct dso_direction_s {
  dso_basis basis;
  float distance;
};
dso_direction_s dso_direction_basis(const dso_point_s& point);

// The model is its constant tables alone: it keeps no state and works on the stack.
constexpr size_t dso_listener_model_size() { return 0; }
constexpr size_t dso_listener_model_scratch_size() { return 0; }

// Fills `paths` for the left and the right speaker, with the shortest path as the reference of phase.
// Bins beyond the model's, up to a multiple of four, get the identity.
void dso_listener_model(const dso_rate_tables_s& tables, const std::array<dso_speaker_s, 2>& speakers,
                        float speaker_distance, inverse_filter_s::Matrices& paths);

}  // namespace mivo
