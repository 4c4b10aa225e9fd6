/*
 * Turns a source's place into gains: a filter per ear over the main bins, one gain per ear for the
 * bins above, and the room's send levels. A filtered source is viewed from each ear in turn, its
 * direction is expanded into basis terms, and those terms weight the tuning's tables to form the
 * filter. The delay model then compares the two path lengths, and the farther ear's filter is
 * turned in phase to match. Panned sources skip the tables and the sends and get real levels,
 * either equal in all bins or with a leakage that depends on frequency.
 */
#include "engine/spatial/binaural/source_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/base/acoustics.h"
#include "engine/core/base/level_math.h"
#include "engine/primitives/elementary.h"
#include "engine/spatial/binaural/source_rate_tables.h"

namespace mivo {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
constexpr float kOmniLevel = 0.707f;
// The highest bin of the main filters also stands for all the bins above them.
constexpr uint32_t kTopBin = kBins - 1;

// The source from a point beside the head's centre. A near source lies in another direction for each ear.
struct EarView {
  BasisVector basis;
  float distance;
};

// The direction has length 1, so the ear's offset is divided by the distance before it is applied,
// and the result is multiplied by it again. A source 0.5 straight to the left with an offset of
// 0.1 is 0.4 from the left ear and 0.6 from the right. Sources within the reference distance are
// viewed as if they were at that distance.
EarView view_from_ear(const SourcePlace& place, uint32_t ear, float offset_metres) {
  const float offset = place.scale.inverse_stretch * offset_metres / place.ear_distance;
  const auto [front, centre_left, up] = place.direction;
  const float left = ear == kLeft ? centre_left - offset : centre_left + offset;
  const SourcePlace from_ear = source_place({front, left, up}, place.scale);
  return {direction_basis(from_ear.direction), from_ear.distance * place.ear_distance};
}

float dot(const BasisVector& a, const BasisVector& b) {
  f32x4 sum = splat(0);
  for (uint32_t i = 0; i < kBasisTerms; i += kLanes) sum += load4(&a[i]) * load4(&b[i]);
  return lane_sum(sum);
}

// Path lengths in the units of the room scale: the straight distance plus a detour around the
// head. The detour is kept from going below zero, so the polynomial cannot make a path shorter
// than the straight line.
PerEar<float> ear_paths(const source_renderer_tuning_s& tuning, const SourcePlace& place,
                        EarPathModel model) {
  PerEar<float> paths;
  for (uint32_t ear = 0; ear < kEars; ++ear) {
    const EarView view = view_from_ear(place, ear, model.ear_offset);
    const float detour = std::max(dot(view.basis, tuning.ears[ear].path_polynomial), 0.0f);
    paths[ear] = detour * 2 * model.detour_scale * place.scale.inverse_stretch + view.distance;
  }
  return paths;
}

Complex bin_of(const SplitSlot& slot, uint32_t bin) {
  return {slot[bin / kLanes].re[bin % kLanes], slot[bin / kLanes].im[bin % kLanes]};
}

void set_bin(SplitSlot& slot, uint32_t bin, Complex value) {
  slot[bin / kLanes].re[bin % kLanes] = value.re;
  slot[bin / kLanes].im[bin % kLanes] = value.im;
}

// A pan of 1 is fully left, -1 fully right, and 0 gives both ears 0.707. The lower limit removes
// tiny negative levels that rounding can leave at the ends.
PerEar<float> pan_levels(float pan) {
  const float angle = (std::clamp(pan, -1.0f, 1.0f) / 2 + 0.5f) * kHalfPi;
  return {std::max(elementary::sin(angle), 0.0f), std::max(elementary::cos(angle), 0.0f)};
}

void set_flat(SourceGains& gains, PerEar<float> levels, float gain) {
  for (uint32_t ear = 0; ear < kEars; ++ear) {
    gains.filters[ear].fill({splat(levels[ear] * gain), splat(0)});
    gains.upper[ear] = {levels[ear] * gain, 0};
  }
}

// The first term of the basis is the mean over all directions, and so serves the omnidirectional share.
BasisVector component_weights(const source_renderer_tuning_s& tuning, uint32_t ear, BasisVector basis,
                              float directional, float omni) {
  for (float& term : basis) term *= directional;
  basis[0] += omni;
  // With a full set of components the tables are indexed by the basis itself. With fewer, the
  // basis is projected onto them first.
  if (tuning.components == kBasisTerms) return basis;
  BasisVector weights{};
  for (uint32_t k = 0; k < tuning.components; ++k) weights[k] = dot(basis, tuning.ears[ear].weights[k]);
  return weights;
}

// The table is stored group by group, and within a group component by component, so `values`
// simply runs on through both loops. Swapping the loops would read the wrong entries.
void sum_components(const source_renderer_tuning_s& tuning, uint32_t ear, const BasisVector& weights,
                    SplitSlot& filter) {
  const float* values = tuning.ears[ear].filters;
  for (Complex4& group : filter) {
    Complex4 sum{};
    if (tuning.real_filters) {
      for (uint32_t k = 0; k < tuning.components; ++k, values += kLanes) sum.re += load4(values) * weights[k];
    } else {
      for (uint32_t k = 0; k < tuning.components; ++k, values += kSplitBlock)
        sum += load_split(values) * splat(weights[k]);
    }
    group = sum;
  }
}

}  // namespace

// The stretch turns the path difference back into metres. Directionality fades the delay to 0 as
// the source reaches the listener. Equal paths name the right ear as the far one, with a delay of
// 0.
InterauralDelay source_renderer_delay_model(const source_renderer_tuning_s& tuning,
                                            const SourcePlace& place) {
  const auto [left, right] = ear_paths(tuning, place, tuning.delay_model);
  const float seconds = std::abs(left - right) * place.scale.stretch * kSecondsPerMetre;
  return {seconds * static_cast<float>(tuning.sample_rate) * place.directionality,
          left > right ? kLeft : kRight};
}

PerEar<float> source_renderer_level_model(const source_renderer_tuning_s& tuning, const SourcePlace& place) {
  if (tuning.level_model.ear_offset != 0 || tuning.level_model.detour_scale != 0) {
    const auto [left, right] = ear_paths(tuning, place, tuning.level_model);
    // Each ear takes the other's path, so the nearer one is louder: paths of 0.3 and 0.4 give
    // levels of 0.8 and 0.6.
    if (const float both = elementary::hypot(left, right); both > 0) return {right / both, left / both};
  }
  return {kHalfPower, kHalfPower};
}

// Multiplies one running phasor from bin to bin, so sine and cosine are needed just where the step
// changes. A held bin repeats the phasor before it. Bins past `phase_bins` stay at 1 and are not
// delayed. `phase_steps` needs one entry for each kNextStep among the codes.
void source_renderer_phase_table(const source_renderer_tuning_s& tuning, float delay_samples,
                                 SplitSlot& phasors) {
  phasors.fill({splat(1), splat(0)});
  Complex phasor = {1, 0}, turn = {1, 0};
  const float* step = tuning.phase_steps.data();
  for (uint32_t bin = 0; bin < tuning.phase_bins; ++bin) {
    if (tuning.phase_codes[bin] == PhaseCode::kNextStep) {
      const float angle = *step++ * delay_samples;
      turn = {elementary::cos(angle), elementary::sin(angle)};
    }
    if (tuning.phase_codes[bin] != PhaseCode::kHold) phasor = phasor * turn;
    set_bin(phasors, bin, phasor);
  }
}

void pan_plainly(SourceGains& gains, float pan, float gain) { set_flat(gains, pan_levels(pan), gain); }

void pan_with_leakage(SourceGains& gains, float pan, float gain, float delay_seconds, uint32_t rate) {
  constexpr float kLeastDelaySeconds = 1e-6f;
  constexpr float kLeastLeakage = 0.01f, kLeakageRange = 0.49f;
  set_flat(gains, {kHalfPower, kHalfPower}, gain);
  // Without a noticeable delay the source is in the middle, and the equal levels just set remain.
  if (delay_seconds <= kLeastDelaySeconds) return;

  const auto [left, right] = pan_levels(pan);
  float power = 0;
  for (uint32_t bin = 0; bin < kBins; ++bin) {
    // The phase by which the far ear lags in this bin. At 250 Hz a delay of 0.5 ms is an eighth of
    // a period, which gives a leakage of 0.01 + 0.49 * 0.707 = 0.36. From a quarter period on,
    // 0.01 is left.
    const float angle = 4 * kHalfPi * delay_seconds * static_cast<float>(rate) * bin_cycles(bin);
    const float leakage = kLeastLeakage + (angle < kHalfPi ? kLeakageRange * elementary::cos(angle) : 0);
    const PerEar<float> levels = {left + leakage * right, right + leakage * left};
    for (uint32_t ear = 0; ear < kEars; ++ear) set_bin(gains.filters[ear], bin, {levels[ear], 0});
    power += levels[kLeft] * levels[kLeft] + levels[kRight] * levels[kRight];
  }
  // Leakage adds power, so both ears are scaled together until their summed power, averaged over
  // the bins, is the square of `gain`.
  const f32x4 scale = splat(gain / std::sqrt(power / kBins));
  for (uint32_t ear = 0; ear < kEars; ++ear) {
    for (Complex4& group : gains.filters[ear]) group.re *= scale;
    gains.upper[ear] = bin_of(gains.filters[ear], kTopBin);
  }
}

void filter_through_head(SourceGains& gains, const source_renderer_tuning_s& tuning, const SourcePlace& place,
                         float gain, float send) {
  const BasisVector from_centre = direction_basis(place.direction);
  // The first four basis terms are 1, front, left and up, so the room gets one send without
  // direction and one per axis, seen from the head's centre.
  for (uint32_t i = 0; i < kRoomChannels; ++i) gains.sends[i] = from_centre[i] * gain * send;

  const PerEar<float> levels = source_renderer_level_model(tuning, place);
  // What directionality takes from the directional share comes back here without direction. At the
  // listener itself both ears get 0.707 of the gain.
  const float omni = gain * (1 - place.directionality) * kOmniLevel;
  for (uint32_t ear = 0; ear < kEars; ++ear) {
    const BasisVector basis = view_from_ear(place, ear, tuning.magnitude_ear_offset).basis;
    const float directional = gain * levels[ear] * place.directionality;
    sum_components(tuning, ear, component_weights(tuning, ear, basis, directional, omni), gains.filters[ear]);
    gains.upper[ear] = bin_of(gains.filters[ear], kTopBin);
  }

  const auto [delay, far_ear] = source_renderer_delay_model(tuning, place);
  SplitSlot phasors;
  source_renderer_phase_table(tuning, delay, phasors);
  SplitSlot& delayed = gains.filters[far_ear];
  for (uint32_t group = 0; group < kBinGroups; ++group) delayed[group] = delayed[group] * phasors[group];
  // Read again because the delay has turned the top bin since. With real filters the upper gain
  // stays real and the bins above are not turned.
  if (!tuning.real_filters) gains.upper[far_ear] = bin_of(delayed, kTopBin);
}

}  // namespace mivo
