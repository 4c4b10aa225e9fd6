#include "engine/dynamics/bass_enhancer.h"

namespace mivo {
namespace {

// The shelf is worked out at this fraction of its size, which keeps every term within -1..1.
constexpr float kShrink = 64;

// level_soft_max on shrunken levels.
float shrunken_soft_max(float a, float b) {
  constexpr float kReach = level_from_db(20) / kShrink;
  const float distance = std::abs(a - b);
  const float larger = std::max(a, b);
  return distance >= kReach ? larger
                            : clamp_level(larger + 16 / kShrink * power_sum_excess(kShrink * distance));
}

// Two lines that fall with frequency, one the boost above the other, both bend softly into the same
// floor. Their difference is the full boost at low frequencies and nothing once both lie on the floor.
void design_shelf(bass_enhancer_params_s& params) {
  constexpr float kWidthUnit = 0.015624523f;
  const float boost = level_from_db16(params.boost.active) / kShrink;
  const float slope = -boost / 4 / (static_cast<float>(params.width.active) * kWidthUnit);
  const float floor = log2_approx(static_cast<float>(params.cutoff_hz.active)) * slope + boost;
  for (uint32_t band = 0; band < params.band_count; ++band) {
    const float line = log2_approx(static_cast<float>(params.band_centres[band])) * slope;
    params.gains[band] = (shrunken_soft_max(line + boost, floor) - shrunken_soft_max(line, floor)) * kShrink;
  }
}

}  // namespace

void bass_enhancer_params_init(bass_enhancer_params_s* params, const uint32_t* band_centres,
                               uint32_t band_count) {
  *params = {};
  params->band_centres = band_centres;
  params->band_count = band_count;
  design_shelf(*params);
}

void bass_enhancer_params_commit(bass_enhancer_params_s* params) {
  params->enable.commit();
  if (commit_all(params->boost, params->cutoff_hz, params->width)) design_shelf(*params);
}

}  // namespace mivo
