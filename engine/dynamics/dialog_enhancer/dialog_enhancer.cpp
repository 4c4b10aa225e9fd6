/*
 * Runs the enhancer for one block: follows the levels of the channel groups, judges which bands
 * hold dialog, computes boosts, works out the ducking of the later groups and adds the result to
 * the caller's rows. The stages build on each other, so their order matters: tracked levels, then
 * floors and thresholds, then the hiss factor, then boosts, then ducking. The state lives in
 * memory given by the caller and points to a shared table chosen by the base rate.
 */
#include "engine/dynamics/dialog_enhancer/dialog_enhancer.h"

#include <cmath>

#include "engine/core/base/memory.h"
#include "engine/dynamics/dialog_enhancer/boost.h"
#include "engine/dynamics/dialog_enhancer/detection.h"
#include "engine/dynamics/dialog_enhancer/ducking.h"

namespace mivo {

struct dialog_enhancer_s {
  struct DialogGroup {
    dialog_detector_s detector;
    dialog_band_change_s band_change;
    dialog_boost_s boost;
  };

  const dialog_enhancer_tables_s* tables;
  // Kept for every group, as ducking also needs the levels of a group that gets no boost; the
  // state below exists for the first kDialogGroups alone.
  std::array<BandRow, kMaxChannelGroups> tracked_levels;
  std::array<DialogGroup, kDialogGroups> dialog_groups;
  dialog_hf_factor_s hf_factor;
  dialog_ducking_s ducking;
};

namespace {

using GroupRows = std::array<BandRow, kMaxChannelGroups>;

// The row with zeros from `bands` up, so that whole rows can be processed at every rate.
BandRow dialog_enhancer_band_pad(const float* row, uint32_t bands) { return row_from(row, bands, 0); }

struct Analysis {
  dialog_evidence_s evidence;
  float power;
};

// Needs this block's tracked levels, and a `group` below kDialogGroups.
Analysis analyse_group(dialog_enhancer_s& enhancer, uint32_t group, std::optional<float> steered_speech) {
  const dialog_enhancer_tables_s& tables = *enhancer.tables;
  dialog_enhancer_s::DialogGroup& state = enhancer.dialog_groups[group];
  const BandRow& levels = enhancer.tracked_levels[group];

  // The change measure sums over whole rows, so the bands that this rate does not use must be
  // zero.
  const BandRow powers = dialog_enhancer_band_pad(row_powers(levels, 0).data(), tables.bands);
  const float change = dialog_enhancer_band_change(state.band_change, tables.change_window, powers);
  // Steering replaces the measured change in the first group only, while the floors of every
  // dialog group follow it. The measure runs in either case, so its windows stay current.
  const float speech = group == 0 ? steered_speech.value_or(change) : change;
  const BandRow& floors = dialog_enhancer_detect(state.detector, tables.floor, levels, steered_speech);
  const dialog_evidence_s evidence{levels, dialog_enhancer_thresholds(floors, speech), speech};
  dialog_enhancer_dialog_level_track(state.boost, tables.boost, evidence);
  return {evidence, row_sum(powers, tables.bands)};
}

// Turns the boosts of the groups after the first into their ducking gains.
void duck_other_groups(dialog_enhancer_s& enhancer, const Analysis& first, const Analysis& second,
                       uint32_t groups, GroupRows& gains) {
  const dialog_enhancer_tables_s& tables = *enhancer.tables;
  // Has to run after the boosts, since the dialog is followed with its gain, and before the loop,
  // which reads the smoothed dialog and speech.
  dialog_enhancer_ducking_listen(enhancer.ducking, tables.ducking,
                                 enhancer.dialog_groups[0].boost.dialog_levels, gains[0],
                                 first.evidence.speech, second.evidence.speech);
  for (uint32_t group = 1; group < groups; ++group) {
    const BandRow duck = dialog_enhancer_ducking_compute(enhancer.ducking, tables, first.evidence, group,
                                                         enhancer.tracked_levels[group]);
    // Here `gains[group]` still holds the group's own boost. A group past the dialog groups has
    // none and takes the ducking gain alone.
    gains[group] = group < kDialogGroups
                       ? dialog_enhancer_duck_blend(enhancer.ducking, tables.ducking, first.power,
                                                    second.power, gains[group], duck)
                       : duck;
  }
}

}  // namespace

size_t dialog_enhancer_size() { return placed_size<dialog_enhancer_s>(); }

dialog_enhancer_s* dialog_enhancer_init(uint32_t base_rate, void* memory) {
  auto* enhancer = place<dialog_enhancer_s>(memory);
  enhancer->tables = &kDialogEnhancerTables[base_rate_index(base_rate)];
  return enhancer;
}

void dialog_enhancer_reset(dialog_enhancer_s* enhancer) {
  // Read first, because the new object is placed over the old one and does not take the pointer
  // with it.
  const dialog_enhancer_tables_s* tables = enhancer->tables;
  place<dialog_enhancer_s>(enhancer)->tables = tables;
}

void dialog_enhancer_process(dialog_enhancer_s* enhancer, const dialog_enhancer_settings_s& settings,
                             mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains, int32_t* display) {
  const dialog_enhancer_tables_s& tables = *enhancer->tables;
  dialog_enhancer_ducking_set(enhancer->ducking, settings.ducking);
  const uint32_t groups = levels->rows;
  for (uint32_t group = 0; group < groups; ++group) {
    dialog_enhancer_level_track(enhancer->tracked_levels[group], tables.tracking,
                                dialog_enhancer_band_pad(levels->data[group], tables.bands),
                                settings.level_offset);
  }

  std::optional<float> steered_speech;
  // Maps 0..1 to -1..1, so 0.5 becomes the neutral 0 and 0.75 becomes 0.5.
  if (settings.steering) steered_speech = 2 * *settings.steering - 1;
  const uint32_t dialog_groups = std::min(groups, kDialogGroups);
  std::array<Analysis, kDialogGroups> analyses{};
  for (uint32_t group = 0; group < dialog_groups; ++group)
    analyses[group] = analyse_group(*enhancer, group, steered_speech);

  // Reads the first group's floors, which analyse_group has just updated; this one factor then
  // lowers the cap on the boosts of all dialog groups.
  const float hiss = dialog_enhancer_hf_factor(enhancer->hf_factor,
                                               enhancer->dialog_groups[0].detector.floors, tables.bands);
  const dialog_boost_rows_s& rows = dialog_enhancer_boost_rows_select(tables.boost, settings.amount);
  GroupRows group_gains{};
  for (uint32_t group = 0; group < dialog_groups; ++group) {
    group_gains[group] = dialog_enhancer_boost_compute(enhancer->dialog_groups[group].boost, tables, rows,
                                                       analyses[group].evidence, hiss);
  }
  if (groups > 1) duck_other_groups(*enhancer, analyses[0], analyses[1], groups, group_gains);

  // Comes after the trackers have advanced, so floors and histories are current when the amount or
  // the ducking is turned up.
  if (settings.amount == 0 && settings.ducking == 0) return;
  for (uint32_t group = 0; group < groups; ++group) add_band_gains(group_gains[group], group, levels, gains);
  for (uint32_t band = 0; band < tables.bands; ++band)
    display[band] += static_cast<int32_t>(std::nearbyint(group_gains[0][band] * kDb16PerLevel));
}

}  // namespace mivo
