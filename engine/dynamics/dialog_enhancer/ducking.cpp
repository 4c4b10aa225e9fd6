/*
 * Computes how far the other channel groups are lowered so that they do not cover the dialog in
 * the first. The listen step smooths the first group's boosted dialog level and its likeness to
 * speech. For each other group the compute step follows a background, derives a wanted gain from
 * how far the dialog falls short of it, and walks there in fixed steps. Listen goes first in a
 * block, as compute reads its results. Levels and gains are held at a quarter of the outer scale,
 * and the gains are multiplied by 4 on the way out.
 */
#include "engine/dynamics/dialog_enhancer/ducking.h"

namespace mivo {
namespace {

constexpr float quarter_from_db(double db) { return level_from_db(db) / 4; }

// Dialog counts as present while it fills more than a quarter of the bands.
bool dialog_is_present(const dialog_evidence_s& dialog, uint32_t bands) {
  uint32_t count = 0;
  for (uint32_t band = 0; band < bands; ++band)
    count += dialog.levels[band] > std::max(dialog.thresholds[band], level_from_db(-75));
  // With 20 bands, 5 are not enough and 6 are.
  return 4 * count > bands;
}

// Moves the gain one step toward `wanted`, or back toward 0 without dialog.
float step_toward(int32_t& steps, float step, float wanted, bool dialog_present) {
  // With `steps` at -3 and a wanted gain of -5.5 steps, successive calls return -4 steps, -5 steps
  // and then the wanted gain itself, while `steps` rests at -5.
  const float given = static_cast<float>(steps) * step;
  if (!dialog_present || given - wanted < -step) {
    steps = std::min(steps + 1, 0);
    return given + step;
  }
  if (given - wanted > step) {
    steps = std::max(steps - 1, INT16_MIN);
    return given - step;
  }
  return wanted;
}

}  // namespace

void dialog_enhancer_ducking_listen(dialog_ducking_s& ducking, const dialog_ducking_table_s& table,
                                    const BandRow& dialog_levels, const BandRow& boost, float first_speech,
                                    float second_speech) {
  constexpr float kLeadKeep = 0.95f;
  const auto follow = [&](f32x4 smoothed, f32x4 level, f32x4 gain) {
    return blend(table.level_keep, smoothed, max4((level + gain) / 4, splat(quarter_from_db(-80))));
  };
  ducking.dialog = map_bands(follow, ducking.dialog, dialog_levels, boost);
  ducking.speech = blend(table.level_keep, ducking.speech, first_speech);
  ducking.speech_lead =
      blend(kLeadKeep, ducking.speech_lead, std::clamp(first_speech - second_speech, 0.0f, 1.0f));
}

BandRow dialog_enhancer_ducking_compute(dialog_ducking_s& ducking, const dialog_enhancer_tables_s& tables,
                                        const dialog_evidence_s& dialog, uint32_t group,
                                        const BandRow& levels) {
  const dialog_ducking_table_s& table = tables.ducking;
  dialog_ducking_s::Group& other = ducking.others[group - 1];
  const auto follow_in_gaps = [&](f32x4 background, f32x4 level, f32x4 dialog_level, f32x4 threshold) {
    const f32x4 followed = blend(table.level_keep, background, max4(level / 4, splat(quarter_from_db(-100))));
    // Where the first group holds dialog, the background keeps its old value.
    return dialog_level < threshold ? followed : background;
  };
  other.background = map_bands(follow_in_gaps, other.background, levels, dialog.levels, dialog.thresholds);

  // The second group may carry part of the dialog, and is ducked only as far as it does not.
  float certainty = std::min(ducking.speech + 1, 1.0f);
  if (group == 1) certainty = std::min(certainty, ducking.speech_lead);
  const auto follow_shortfall = [&](f32x4 wanted, f32x4 dialog_level, f32x4 background, f32x4 margin) {
    const f32x4 audibility = (background - quarter_from_db(-90)) * (1 / quarter_from_db(10));
    // A background at -90 dB or below has no weight and one at -85 dB at most 0.5; from -80 dB up
    // the certainty alone decides.
    const f32x4 weight = max4(min4(audibility, splat(certainty)), splat(0));
    // Dialog 5 dB over the background with a margin of 12 dB falls 7 dB short, so a weight of 0.5
    // asks for -3.5 dB.
    return blend(table.duck_keep, wanted, min4(dialog_level - background - margin, splat(0)) * weight);
  };
  other.wanted = map_bands(follow_shortfall, other.wanted, ducking.dialog, other.background, table.margins);

  const bool present = dialog_is_present(dialog, tables.bands);
  BandRow gains{};
  // Without dialog, a gain already at 0 comes back one step above it, which the `min` removes. The
  // amount scales just the output, so the stored steps do not depend on it.
  for (uint32_t band = 0; band < tables.bands; ++band)
    gains[band] = 4 * ducking.amount *
                  std::min(step_toward(other.steps[band], table.step, other.wanted[band], present), 0.0f);
  return gains;
}

BandRow dialog_enhancer_duck_blend(dialog_ducking_s& ducking, const dialog_ducking_table_s& table,
                                   float first_power, float second_power, const BandRow& boost,
                                   const BandRow& duck) {
  constexpr float kSilentPower = 0.5905368f * 0x1p-29f;  // -90 dB
  constexpr float kSilentRatio = 0.6762895f * 0x1p-19f;  // -59 dB
  // Both tests must pass: a first group at -95 dB counts as silent beside a second at -30 dB, but
  // not beside one at -50 dB, which is just 45 dB louder.
  const bool first_is_silent = first_power < kSilentPower && first_power < kSilentRatio * second_power;
  float& share = ducking.second_group_share;
  share = std::clamp(share + (first_is_silent ? table.blend_step : -table.blend_step), 0.0f, 1.0f);
  return map_bands([&](f32x4 raised, f32x4 lowered) { return blend(share, raised, lowered); }, boost, duck);
}

}  // namespace mivo
