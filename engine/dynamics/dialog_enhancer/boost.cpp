/*
 * Works out, band by band, how far a channel group's dialog is raised in each block. The
 * background floors and the speech measure give thresholds; levels above them move a smoothed
 * dialog level, and the boost curve read at that level, within limits, sets the gain. Tracking has
 * to come before the boost computation, which reads `dialog_levels` for the same block. Gains and
 * hold counts last from block to block in dialog_boost_s, whereas the hiss cap and the spread over
 * neighbouring bands touch just the returned copy.
 */
#include "engine/dynamics/dialog_enhancer/boost.h"

#include <numeric>

namespace mivo {
namespace {

// Averages each gain with up to four bands on either side. A band's own gain weighs more the more bands hold
// dialog. Going up, the lower neighbours are already averaged.
void dialog_enhancer_band_spread(BandRow& gains, uint32_t bands, uint32_t dialog_bands) {
  constexpr uint32_t kReach = 4;
  const float own_weight = static_cast<float>(dialog_bands) / static_cast<float>(bands);
  const float scale = 1 / (1 + own_weight);
  // Starts one band short: the loop adds the band four ahead before it uses the sum, so band 0
  // averages bands 0 to 4 with a divisor of 5.
  float window = row_sum(gains, kReach);
  for (uint32_t band = 0; band < bands; ++band) {
    if (band + kReach < bands) window += gains[band + kReach];
    if (band > kReach) window -= gains[band - kReach - 1];
    const float share =
        scale / static_cast<float>(std::min(band, kReach) + 1 + std::min(bands - 1 - band, kReach));
    const float spread = share * window + scale * own_weight * gains[band];
    // The band is overwritten next, so the window takes the new value too; when the band later
    // drops out, the value subtracted is then the one that the window holds.
    window += spread - gains[band];
    gains[band] = spread;
  }
}

// 16 dB, less or more by up to 4 dB with `speech`.
float boost_ceiling(float speech) {
  constexpr float kSwing = 0.030761719f;  // 4 dB
  const float fifth_power = (speech * speech) * (speech * speech) * speech;
  // Speech at 1 gives 20 dB, 0.5 gives 18 dB, -0.5 about 14.9 dB and -1 gives 12 dB: just below 0
  // the ceiling falls half as fast as it rises above.
  return (std::min(0.0f, (fifth_power + speech) / 2) + std::max(0.0f, speech)) * kSwing + level_from_db(16);
}

// 0 at `from` and 1 at `to`, and constant beyond them.
float ramp(float x, float from, float to) { return std::clamp((x - from) / (to - from), 0.0f, 1.0f); }

}  // namespace

BandRow dialog_enhancer_thresholds(const BandRow& floors, float speech) {
  return map_bands([&](f32x4 floor) { return floor + level_from_db(15) - level_from_db(10) * speech; },
                   floors);
}

void dialog_enhancer_dialog_level_track(dialog_boost_s& boost, const dialog_boost_table_s& table,
                                        const dialog_evidence_s& evidence) {
  constexpr float kFaintestDialog = level_from_db(-80);
  const auto track = [&](f32x4 dialog, f32x4 level, f32x4 threshold) {
    return threshold < level ? blend(table.dialog_keep, dialog, max4(level, splat(kFaintestDialog))) : dialog;
  };
  boost.dialog_levels = map_bands(track, boost.dialog_levels, evidence.levels, evidence.thresholds);
}

float dialog_enhancer_hf_factor(dialog_hf_factor_s& state, const BandRow& floors, uint32_t bands) {
  // A least-squares slope per band over the upper ten, the very highest left out.
  constexpr std::array kSlopeWeights = {-0.0545349121f,  -0.0424194336f, -0.0303039551f, -0.0181884766f,
                                        -0.00607299805f, 0.00607299805f, 0.0181884766f,  0.0303039551f,
                                        0.0424194336f,   0.0545349121f};
  constexpr uint32_t kUpperBands = 7;
  constexpr float kUpperShare = 0.14285278f;  // 1 / kUpperBands
  constexpr float kKeep = 0.98999023f;
  constexpr float kInaudible = -0.65376925f, kFullyAudible = -0.5383846f;  // -85 and -70 dB
  const float* end = &floors[bands - 1];
  // The weights sum to zero, so a floor of the same shape but another loudness gives the same
  // slope. The ten bands below the highest are read, so `bands` must be at least 11.
  const float slope = std::inner_product(end - kSlopeWeights.size(), end, kSlopeWeights.begin(), 0.0f);
  state.slope = blend(kKeep, state.slope, slope);
  state.upper_level =
      blend(kKeep, state.upper_level, std::accumulate(end - kUpperBands, end, 0.0f) * kUpperShare);

  const float brightness = ramp(state.slope, level_from_db(-2.5), level_from_db(2.5));
  const float audibility = ramp(state.upper_level, kInaudible, kFullyAudible);
  // Both conditions must hold: a flat floor at -70 dB has a brightness of 0.5 and an audibility of
  // 1, which gives 0.5.
  return std::min(brightness, audibility);
}

const dialog_boost_rows_s& dialog_enhancer_boost_rows_select(const dialog_boost_table_s& table,
                                                             uint32_t amount) {
  return table.rows[std::min<size_t>(amount, table.rows.size() - 1)];
}

BandRow dialog_enhancer_boost_compute(dialog_boost_s& boost, const dialog_enhancer_tables_s& tables,
                                      const dialog_boost_rows_s& rows, const dialog_evidence_s& evidence,
                                      float hiss) {
  constexpr float kLongestHold = 100;
  constexpr float kPeakAllowance = level_from_db(6);  // over the gain that the present level would get
  constexpr float kMaskingDepth = level_from_db(10), kLoudBackground = level_from_db(-50);
  constexpr float kCapLostToHiss = 0.076934814f;  // 10 dB
  const dialog_boost_table_s& table = tables.boost;
  const float ceiling = boost_ceiling(evidence.speech);
  const float cap = level_from_db(20) - kCapLostToHiss * hiss;

  BandRow gains{};
  uint32_t dialog_bands = 0;
  for (uint32_t band = 0; band < tables.bands; ++band) {
    const float level = evidence.levels[band], threshold = evidence.thresholds[band];
    const float dialog = boost.dialog_levels[band];
    float &gain = boost.gains[band], &held = boost.held_blocks[band];
    if (threshold <= level) {
      const auto curve = [&](float at) { return (at - rows.knee[band]) * rows.slope[band]; };
      gain = blend(table.gain_keep, gain, std::min({ceiling, curve(level) + kPeakAllowance, curve(dialog)}));
      // Counts up to 100 blocks of dialog. In a gap the release takes min(102 - held, 100) units:
      // 2, then 3, then 4 after a long phrase, but 100 at once after a single block.
      held = std::min(held + 1, kLongestHold);
      ++dialog_bands;
    } else {
      // After a long phrase the release starts slowly, to bridge the gap to the next word.
      gain -= table.release_unit * std::min(kLongestHold + 2 - held, kLongestHold);
      held = std::max(held - 1, 1.0f);
    }
    gain = std::max(gain, 0.0f);
    const bool masked = dialog + kMaskingDepth <= threshold && level >= kLoudBackground;
    // Taken only from a gain larger than the step, so masking leaves the gain above zero.
    if (masked && gain > table.masked_step) gain -= table.masked_step;
    // The stored gain stays uncapped, so it comes back as the hiss fades without building up
    // again.
    gains[band] = std::min(gain, cap);
  }
  dialog_enhancer_band_spread(gains, tables.bands, dialog_bands);
  return gains;
}

}  // namespace mivo
