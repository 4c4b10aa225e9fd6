#include "engine/dynamics/leveler/ieq.h"

#include <functional>

namespace mivo {
namespace {

// Gains that fall faster than they rise lose loudness; this gives nearly 2 dB back.
constexpr float kMakeUpGain = 0.0061971432f;
constexpr float kDisplayLevelPerLoudness = 0.909375f * 4096 / kDb16PerLevel;

// Linear loudness, 1 at the top of its range.
f32x4 excitation_from(f32x4 loudness) {
  constexpr float kOrigin = 0.3767134f, kLowest = -1.37456976f, kHighest = 0.6646874f;
  return exp2_approx((clamp4(loudness - kOrigin, kLowest, kHighest) - kHighest) * kDoublingsPerLoudness);
}

// Follows the loudness as the leveler will leave it; a fall stops at the long-term loudness. Returns the
// present excitation less the followed one before this block: negative where a band fades.
BandRow follow_excitation(BandRow& excitation, const ieq_table_s& table, const ieq_context_s& context,
                          const leveler_band_record_s& record) {
  const BandRow present =
      map_bands([](f32x4 loudness, f32x4 gain) { return excitation_from(loudness + gain); },
                record.loudness[kOverall].bands, record.loudness_gains[kOverall]);
  const BandRow trend = map_bands(std::minus(), present, excitation);
  const auto follow = [&](f32x4 followed, f32x4 input, f32x4 tracked, f32x4 rise_keep) {
    const f32x4 long_term = excitation_from(tracked + context.leveling_gain);
    return followed <= input ? blend(rise_keep, followed, input)
                             : max4(blend(table.fall_keep, followed, input), long_term);
  };
  excitation = map_bands(follow, excitation, present, context.tracked, table.rise_keep);
  return trend;
}

// Once the programme is known, a gain falls only as its band grows, and then at once; it rises only as its
// band fades, and then slowly and after an event.
BandRow follow_gains(const BandRow& gains, const BandRow& wanted, const BandRow& trend,
                     const ieq_table_s& table, const ieq_context_s& context) {
  const auto follow = [&](f32x4 gain, f32x4 target, f32x4 direction, f32x4 boost_keep) {
    const f32x4 fading_keep = gain < target ? blend(context.events.salient, boost_keep, 1.0f) : splat(1);
    const f32x4 growing_keep = target < gain ? splat(0) : splat(1);
    return blend((direction < 0 ? fading_keep : growing_keep) * context.estimate.maturity, gain, target);
  };
  return map_bands(follow, gains, wanted, trend, table.boost_keep);
}

}  // namespace

void volume_leveler_ieq_gains(ieq_s& ieq, const leveler_tables_s& tables, const ieq_settings_s& settings,
                              const ieq_context_s& context, leveler_band_record_s& record, int32_t* display) {
  if (context.estimate.restart) ieq = {};
  const BandRow trend = follow_excitation(ieq.excitation, tables.ieq, context, record);

  BandRow pattern;
  const float sum = ieq_target_weight(pattern, ieq.excitation, record.bands);
  if (sum <= 0 || settings.target->sum <= 0) return;

  BandRow wanted{};
  for (uint32_t band = 0; band < record.bands; ++band) {
    const float doublings = log2_approx(settings.target->curve[band] * sum / pattern[band]);
    wanted[band] = doublings * kLoudnessDoubling * settings.steering;
  }
  const bool jump = settings.target_is_new || context.estimate.restart;
  ieq.gains = jump ? wanted : follow_gains(ieq.gains, wanted, trend, tables.ieq, context);
  if (!settings.enable) return;

  const BandRow applied = map_bands([&](f32x4 gain) { return (gain + kMakeUpGain) * settings.amount; },
                                    volume_leveler_band_spread(tables.spread, ieq.gains));
  for (uint32_t r = 0; r < record.count(); ++r)
    record.loudness_gains[r] = map_bands(std::plus(), record.loudness_gains[r], applied);
  add_to_display(map_bands([](f32x4 gain) { return gain * kDisplayLevelPerLoudness; }, applied), record.bands,
                 display);
}

}  // namespace mivo
