#include "engine/spatial/speakers/dso_listener_model.h"

#include <cmath>
#include <numeric>

#include "engine/core/base/acoustics.h"
#include "engine/primitives/elementary.h"

namespace mivo {
namespace {

// One value for each of a speaker's paths, the left ear's first; and the same for both speakers.
using PerEar = std::array<float, 2>;
using PerPath = std::array<PerEar, 2>;

// The point as the left ear's tables see it, from `offset` metres toward the given ear.
dso_point_s seen_from(uint32_t ear, dso_point_s point, float offset) {
  point.leftward = (ear == kLeft ? point.leftward : -point.leftward) - offset;
  return point;
}

// The lengths of a speaker's paths, in metres.
PerEar dso_path_delays(const dso_point_s& speaker) {
  PerEar lengths;
  for (const uint32_t ear : {kLeft, kRight}) {
    const auto [basis, distance] = dso_direction_basis(seen_from(ear, speaker, kDsoHeadRadius));
    const float detour = std::inner_product(basis.begin(), basis.end(), kDsoDetour.begin(), 0.0f);
    lengths[ear] = std::max(detour, 0.0f) * 2 * kDsoHeadRadius + distance;
  }
  return lengths;
}

Complex4 dso_path_phase(float delay_in_samples, uint32_t bin) {
  return lag_phasor(load4(&kBinFrequencies[bin]) * delay_in_samples);
}

// The classes stand for 0.2 to 0.6 m in steps of 0.1, then 0.8 m, and 1 m or more.
const dso_level_row& levels_at(float distance) {
  const long step = distance <= 0.6f ? std::lround(distance * 10) - 2 : std::lround(distance * 5) + 1;
  return kDsoLevels[std::clamp<long>(step, 0, kDsoLevels.size() - 1)];
}

PerPath dso_path_gains(const PerPath& lengths, const std::array<dso_speaker_s, 2>& speakers, float distance) {
  const auto span = [](const PerEar& length) { return elementary::hypot(length[kLeft], length[kRight]); };
  const float longest = std::max(span(lengths[kLeft]), span(lengths[kRight]));
  PerPath gains;
  for (const uint32_t speaker : {kLeft, kRight}) {
    const int32_t angle = std::clamp(speakers[speaker].angle, kDsoLeastAngle, kDsoMostAngle);
    const auto [near, far] = levels_at(distance)[angle - kDsoLeastAngle];
    for (const uint32_t ear : {kLeft, kRight})
      gains[speaker][ear] = lengths[speaker][ear] / longest * (ear == speaker ? near : far);
  }
  return gains;
}

Complex4 distant_response(const dso_rate_tables_s& tables, const dso_basis& basis, uint32_t bin) {
  Complex4 sum = {splat(0), splat(0)};
  for (uint32_t term = 0; term < kDsoBasisTerms; ++term) {
    const Complex4 coefficient = load_split(tables.responses[bin / kLanes][term].data());
    sum = {fma4(coefficient.re, splat(basis[term]), sum.re),
           fma4(coefficient.im, splat(basis[term]), sum.im)};
  }
  return sum;
}

}  // namespace

dso_direction_s dso_direction_basis(const dso_point_s& point) {
  // Not the three-argument std::hypot, which each C++ library rounds in its own way: the DLLs for x86-64 and
  // ARM64 come from two of them and render alike.
  const float distance = std::sqrt(point.forward * point.forward + point.leftward * point.leftward +
                                   point.upward * point.upward);
  const float u = point.forward / distance, v = point.leftward / distance;
  const float uu = u * u, vv = v * v;
  const float u4 = uu * uu, uuvv = uu * vv, v4 = vv * vv;
  // The constants take the lower degrees out of each term.
  constexpr float kThird = 1.0f / 3, kFifth = 0.2f, kFifteenth = 1.0f / 15;
  constexpr float kOwnAxis = 3.0f / 7, kOtherAxis = 3.0f / 35;
  // clang-format off
  return {{1,
           u, v,
           uu - kThird, u * v, vv - kThird,
           (uu - 3 * kFifth) * u, (uu - kFifth) * v, (vv - kFifth) * u, (vv - 3 * kFifth) * v,
           u4 - kFifth, u * v * uu, uuvv - kFifteenth, u * v * vv, v4 - kFifth,
           (u4 - kOwnAxis) * u, (u4 - kOtherAxis) * v, (uuvv - kOtherAxis) * u,
           (uuvv - kOtherAxis) * v, (v4 - kOtherAxis) * u, (v4 - kOwnAxis) * v},
          distance};
  // clang-format on
}

void dso_listener_model(const dso_rate_tables_s& tables, const std::array<dso_speaker_s, 2>& speakers,
                        float speaker_distance, inverse_filter_s::Matrices& paths) {
  const PerPath lengths = {dso_path_delays(speakers[kLeft].position),
                           dso_path_delays(speakers[kRight].position)};
  const float shortest = std::min(std::ranges::min(lengths[kLeft]), std::ranges::min(lengths[kRight]));
  const PerPath gains = dso_path_gains(lengths, speakers, speaker_distance);

  for (const uint32_t speaker : {kLeft, kRight}) {
    for (const uint32_t ear : {kLeft, kRight}) {
      const dso_basis basis = dso_direction_basis(seen_from(ear, speakers[speaker].position, 0)).basis;
      const float delay =
          (lengths[speaker][ear] - shortest) * kSecondsPerMetre * static_cast<float>(tables.rate);
      for (uint32_t bin = 0; bin < tables.bins; bin += kLanes) {
        Pair4& column = speaker == kLeft ? paths[bin / kLanes].from_left : paths[bin / kLanes].from_right;
        (ear == kLeft ? column.left : column.right) =
            distant_response(tables, basis, bin) * dso_path_phase(delay, bin) * splat(gains[speaker][ear]);
      }
    }
  }
  const uint32_t last = (tables.bins - 1) / kLanes;
  paths[last] = select(bins_within(last * kLanes, 0, tables.bins), paths[last], identity_matrix());
}

}  // namespace mivo
