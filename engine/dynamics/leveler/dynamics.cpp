#include "engine/dynamics/leveler/dynamics.h"

namespace mivo {
namespace {

// 0..1: how far the loudness has dropped below its smoothed value, complete at one halving.
f32x4 drop_weight(f32x4 smoothed, f32x4 loudness) {
  const f32x4 halvings = max4(smoothed - loudness, splat(0)) * kDoublingsPerLoudness;
  return min4(halvings * halvings, splat(kAlmostOne));
}

// The attack and release rules of one block.
struct Ballistics {
  // A release runs at its `keep` only after an event. Otherwise it is `held`, unless the loudness drops.
  struct Release {
    float keep;
    float held;
    float drop_keep;

    f32x4 choose(f32x4 drop, i32x4 unheld) const {
      return drop > 0 ? blend(drop, splat(drop_keep), keep) : unheld ? splat(keep) : splat(held);
    }
  };

  float attack;
  float fast_attack;
  float both_rising;  // the loudness and the gain
  Release release;
  Release fast_release;
  bool long_pause;  // a gain may then fall without an event

  // Moves a smoothed loudness and gain toward their inputs.
  void smooth(f32x4& loudness, f32x4& gain, f32x4 input, f32x4 target, f32x4 drop) const {
    const f32x4 change = input - loudness;
    const i32x4 unheld = long_pause ? target < gain : i32x4{};
    f32x4 keep =
        change > -kLoudnessDoubling ? release.choose(drop, unheld) : fast_release.choose(drop, unheld);
    keep = change > 0 ? splat(attack) : keep;
    keep = change > kLoudnessDoubling ? splat(fast_attack) : keep;
    keep = ((loudness <= input) & (gain <= target)) ? splat(both_rising) : keep;
    loudness = blend(keep, loudness, input);
    gain = blend(keep, gain, target);
  }
};

Ballistics update_ballistics(leveler_dynamics_s& dynamics, const leveler_dynamics_table_s& table,
                             const leveler_time_constants_s& times, const leveler_events_s& events,
                             float loudness, float target_gain) {
  const float smoothed = dynamics.loudness[kOverall].total;
  if (events.attack) dynamics.event_was_a_fall = loudness - smoothed <= -kLoudnessDoubling;
  dynamics.pause_blocks =
      loudness < kPauseLoudness ? std::min(dynamics.pause_blocks + 1, table.silence_hold) : 0;

  const auto release_of = [&](float keep, float drop_keep) {
    return Ballistics::Release{keep, blend(events.salient, keep, 1.0f), drop_keep};
  };
  const Ballistics::Release release = release_of(times.release, times.drop_release);

  // Out of a pause the gain comes up by itself, and at once if there is an event.
  constexpr float kWakeSeconds = 0.5f, kWakeSecondsAtEvent = 0.01f;
  const bool waking =
      smoothed < kPauseLoudness && smoothed <= loudness && dynamics.gains[kOverall].total <= target_gain;
  const float wake_keep = exp2_approx(table.wake_pace / blend(events.any, kWakeSecondsAtEvent, kWakeSeconds));

  return {.attack = times.attack,
          .fast_attack = times.fast_attack,
          .both_rising = waking ? wake_keep : release.held,
          .release = release,
          .fast_release =
              dynamics.event_was_a_fall ? release_of(times.fast_release, times.fast_drop_release) : release,
          .long_pause = dynamics.pause_blocks >= table.silence_hold};
}

// Smooths one record, and returns the drop weights of its bands.
BandRow smooth_record(const Ballistics& ballistics, leveler_spectrum_s& loudness, leveler_spectrum_s& gains,
                      const leveler_spectrum_s& input, const leveler_spectrum_s& target) {
  f32x4 total_loudness = splat(loudness.total), total_gain = splat(gains.total);
  const f32x4 total_drop = drop_weight(total_loudness, splat(input.total));
  ballistics.smooth(total_loudness, total_gain, splat(input.total), splat(target.total), total_drop);
  loudness.total = total_loudness[0];
  gains.total = total_gain[0];

  BandRow drops;
  for (uint32_t band = 0; band < kMaxBands; band += kLanes) {
    f32x4 band_loudness = load4(&loudness.bands[band]), band_gain = load4(&gains.bands[band]);
    const f32x4 band_input = load4(&input.bands[band]);
    const f32x4 drop = min4(total_drop, drop_weight(band_loudness, band_input));
    ballistics.smooth(band_loudness, band_gain, band_input, load4(&target.bands[band]), drop);
    store4(&loudness.bands[band], band_loudness);
    store4(&gains.bands[band], band_gain);
    store4(&drops[band], drop);
  }
  return drops;
}

// A band that is dying away is not lifted by its neighbours.
f32x4 spread_unless_dropping(f32x4 own, f32x4 spread, f32x4 drop) {
  return own < spread ? blend(drop, own, spread) : spread;
}

// Full where a group has the overall record's gain and is not being compressed; gone 0.025 away from that.
f32x4 coupling_of(f32x4 gain, f32x4 overall_gain, float leveling_gain) {
  constexpr float kSteepness = 40;
  const f32x4 distance = abs4(gain - overall_gain) + abs4(gain - leveling_gain);
  const f32x4 closeness = max4(kAlmostOne - kSteepness * distance, splat(0));
  return closeness * closeness;
}

}  // namespace

void volume_leveler_dynamics_process(leveler_dynamics_s& dynamics, const leveler_tables_s& tables,
                                     const leveler_compression_s& compression,
                                     const PerRecord<leveler_spectrum_s>& tracked,
                                     const leveler_events_s& events, leveler_band_record_s& record) {
  const auto targets = leveler_target_gains(compression, record, tracked, dynamics.loudness);
  const Ballistics ballistics = update_ballistics(dynamics, tables.dynamics, compression.times, events,
                                                  record.loudness[kOverall].total, targets[kOverall].total);
  PerRecord<BandRow> results;
  for (uint32_t r = 0; r < record.count(); ++r) {
    const BandRow drops =
        smooth_record(ballistics, dynamics.loudness[r], dynamics.gains[r], record.loudness[r], targets[r]);
    const BandRow& own = dynamics.gains[r].bands;
    results[r] =
        map_bands(spread_unless_dropping, own, volume_leveler_band_spread(tables.spread, own), drops);
    record.loudness_gains[r] =
        map_bands([&](f32x4 gain) { return max4(gain, splat(compression.lowest_gain)); }, results[r]);
    if (r == kOverall) continue;
    record.coupling[r] = map_bands(
        [&](f32x4 gain, f32x4 overall) { return coupling_of(gain, overall, compression.leveling_gain); },
        results[r], results[kOverall]);
  }
}

}  // namespace mivo
