#include "engine/dynamics/leveler/level_tracker.h"

namespace mivo {
namespace {

using Programme = level_tracker_s::Programme;

// Below this the tracker holds still.
constexpr float kLeastActivity = 0.1f;

// A value that moves with the overall loudness takes the adaptive keep; one that moves against it does not.
struct Keeps {
  float with_overall;
  float against_overall;
};

// How freely the tracker moves in this block, 0..1. It takes an event, except that a lasting rise is followed
// in the end even without one.
float update_activity(Programme& programme, const level_tracker_table_s& table, bool rising,
                      const leveler_events_s& events) {
  if (!rising) {
    programme.rising_blocks = 0;
    programme.rise_hold = kAlmostOne;
    return events.salient;
  }
  if (programme.rising_blocks < table.rise_hold) {
    ++programme.rising_blocks;
  } else {
    programme.rise_hold *= table.hold_decay;
  }
  return blend(programme.rise_hold, events.any, 1.0f);
}

// What the histogram says of the tracked loudness.
struct Evidence {
  float confidence;   // 0..1
  float familiarity;  // 0: the programme has not been near it lately; 1: it often has
};

Evidence update_evidence(Programme& programme, const level_tracker_table_s& table, float tracked) {
  constexpr uint32_t kLeastEntries = 5;
  constexpr float kFamiliarDensity = 0.075f;
  if (programme.histogram.entry_count < kLeastEntries) {
    programme.confidence = 0;
    return {kAlmostOne, kAlmostOne};
  }
  programme.confidence = blend(table.confidence_keep, programme.confidence, kAlmostOne);
  const float density = volume_leveler_level_histogram_density(programme.histogram, tracked);
  return {programme.confidence, std::min(density * (1 / kFamiliarDensity), kAlmostOne)};
}

Keeps keeps_for(const level_tracker_table_s& table, bool rising, float activity, const Evidence& evidence) {
  if (activity < kLeastActivity) return {kAlmostOne, kAlmostOne};

  // An unfamiliar loudness is left up to 5 times sooner on the way up and 20 times on the way down.
  constexpr float kRiseHasteOctaves = 2.321928f, kFallHasteOctaves = 4.321928f;
  const float haste =
      exp2_approx((evidence.familiarity - 1) * (rising ? kRiseHasteOctaves : kFallHasteOctaves));
  const float time_scale = 0.1f + 0.9f * evidence.confidence;
  const auto keep = [&](float pace, float scale) {
    return exp2_approx(pace / scale) * activity + (kAlmostOne - activity);
  };
  return {keep(rising ? table.rise_pace : table.fall_pace, haste * time_scale),
          keep(rising ? table.fall_pace : table.rise_pace, time_scale)};
}

}  // namespace

void volume_leveler_level_track(level_tracker_s& tracker, const level_tracker_table_s& table,
                                const leveler_band_record_s& record, const loudness_estimate_s& estimate,
                                const leveler_events_s& events) {
  Programme& programme = tracker.programme;
  if (estimate.restart) programme = {};

  const float overall = record.loudness[kOverall].total;
  const bool rising = tracker.slow[kOverall].total < overall;
  const bool pause = overall <= kPauseLoudness;
  const float activity = update_activity(programme, table, rising, events);
  if (!pause && activity > kLeastActivity)
    volume_leveler_level_histogram_update(programme.histogram, table.period_step, overall, activity);
  const Keeps keeps =
      keeps_for(table, rising, activity, update_evidence(programme, table, tracker.slow[kOverall].total));
  const float rise_keep = rising ? keeps.with_overall : keeps.against_overall;
  const float fall_keep = rising ? keeps.against_overall : keeps.with_overall;

  for (uint32_t r = 0; r < record.count(); ++r) {
    const leveler_spectrum_s& input = record.loudness[r];
    leveler_spectrum_s &slow = tracker.slow[r], &fast = programme.fast[r];

    // A pause must not wind the gain up.
    const float total_keep = r == kOverall && pause     ? kAlmostOne
                             : slow.total < input.total ? rise_keep
                                                        : fall_keep;
    slow.total = blend(total_keep, slow.total, input.total);
    fast.total = blend(total_keep * estimate.maturity, fast.total, input.total);

    for (uint32_t band = 0; band < kMaxBands; band += kLanes) {
      const f32x4 loudness = load4(&input.bands[band]), tracked = load4(&slow.bands[band]);
      const f32x4 keep = tracked < loudness ? splat(rise_keep) : splat(fall_keep);
      store4(&slow.bands[band], blend(keep, tracked, loudness));
      store4(&fast.bands[band], blend(keep * estimate.maturity, load4(&fast.bands[band]), loudness));
    }
  }
}

}  // namespace mivo
