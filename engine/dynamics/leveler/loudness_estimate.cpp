/*
 * Prepares each block for the leveler: weighted band levels are written to the record, compared
 * with earlier blocks to find restarts and onsets, then smoothed and turned into loudness. The
 * levels must be filled first, since both later steps read them. The smoother takes a jump flag
 * that the estimate can supply.
 */
#include "engine/dynamics/leveler/loudness_estimate.h"

#include <functional>

#include "engine/dynamics/leveler/loudness_curves.h"

namespace mivo {

void volume_leveler_band_levels(const BandRow& ear_weights, const mivo_vr_band_levels_s& levels, float offset,
                                leveler_band_record_s& record) {
  for (uint32_t group = 0; group < record.groups; ++group) {
    BandRow& row = record.levels[kFirstGroup + group];
    row = kLowestAudibleLevels;
    for (uint32_t band = 0; band < record.bands; ++band)
      row[band] = std::max(row[band], levels.data[group][band] + offset + ear_weights[band]);
  }
  record.levels[kOverall] = merged_group_levels(record.levels, record.groups);
}

loudness_estimate_s volume_leveler_loudness_estimate(loudness_estimator_s& estimator,
                                                     const loudness_estimator_table_s& table,
                                                     const leveler_band_record_s& record, bool reset,
                                                     float pause_level) {
  const BandRow& levels = record.levels[kOverall];
  // Compares with the block before last, so a cut spread over two blocks is seen whole. Rising
  // bands offset falling ones.
  const float drop = row_sum(map_bands(std::minus(), estimator.earlier_levels, levels), record.bands);
  estimator.earlier_levels = estimator.last_levels;
  estimator.last_levels = levels;

  bool onset = false;
  if (row_total_level(levels, record.bands) >= pause_level) {
    onset = estimator.pause_blocks >= table.onset_pause;
    estimator.pause_blocks = 0;
    // Maturity stands still during a pause.
    estimator.maturity = blend(table.maturity_keep, estimator.maturity, 1.0f);
  } else if (estimator.pause_blocks < table.onset_pause) {
    // The count stops at the threshold and so cannot wrap. Its initial maximum makes the first
    // sound an onset.
    ++estimator.pause_blocks;
  }

  // The restart waits a block after the drop, until the old programme has left the filterbank.
  const bool restart = reset || estimator.restart_due;
  // A cut stays visible in `drop` for two blocks; ignoring it during a restart prevents a second
  // one.
  estimator.restart_due = !restart && drop > table.drop_threshold;
  if (restart) estimator.maturity = kLowestMaturity;
  return {restart, onset, estimator.maturity};
}

void volume_leveler_loudness_smooth(loudness_smoother_s& smoother, const loudness_smoother_table_s& table,
                                    bool jump, leveler_band_record_s& record) {
  constexpr float kSteepRise = 0.076923065f;  // 10 dB
  for (uint32_t r = 0; r < record.count(); ++r) {
    volume_leveler_band_smooth(smoother.levels[r], record.levels[r], jump, table.usual, table.steep,
                               kSteepRise);
    record.loudness[r].bands = volume_leveler_loudness_floor(smoother.levels[r], record.bands);
    record.loudness[r].total = volume_leveler_loudness_sum(record.loudness[r].bands, record.bands);
  }
}

}  // namespace mivo
