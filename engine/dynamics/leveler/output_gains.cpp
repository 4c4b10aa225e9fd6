#include "engine/dynamics/leveler/output_gains.h"

#include <functional>

#include "engine/dynamics/leveler/loudness_curves.h"

namespace mivo {
namespace {

constexpr float kMute = -1;

// The levels at which the bands would have their loudness plus the gains.
BandRow volume_leveler_loudness_apply(const BandRow& levels, const BandRow& loudness_gains,
                                      const leveler_common_gains_s& common) {
  const BandRow wanted =
      map_bands([&](f32x4 loudness, f32x4 gain) { return loudness + gain + common.modeled_volume; },
                volume_leveler_loudness_from_level(levels), loudness_gains);
  const BandRow on_scale = map_bands([](f32x4 loudness) { return clamp_to_scale(loudness); }, wanted);

  // What is asked for below the end of the loudness scale goes on along the curves' lowest slope.
  constexpr float kLevelPerLoudnessBelowScale = 0.25406066f;
  const auto finish = [&](f32x4 level, f32x4 asked, f32x4 given) {
    const f32x4 rest = clamp4((asked - given) * kLevelPerLoudnessBelowScale, -kAlmostOne, 0);
    return clamp_to_scale(level + rest + common.volume);
  };
  return map_bands(finish, volume_leveler_level_from_loudness(on_scale), wanted, on_scale);
}

// The level130 gains of the groups. Loudness is not additive, so groups that are each given their own gain
// can together overshoot the overall record's; the coupled ones give the excess back.
PerRecord<BandRow> group_gains(leveler_output_s& output, const band_smoother_coefs_s& smoother,
                               const leveler_band_record_s& record, bool jump,
                               const leveler_common_gains_s& common) {
  PerRecord<BandRow> targets, gains;
  for (uint32_t r = kFirstGroup; r < record.count(); ++r) {
    volume_leveler_band_smooth(output.levels[r], record.levels[r], jump, smoother);
    targets[r] = volume_leveler_loudness_apply(output.levels[r], record.loudness_gains[r], common);
    gains[r] = map_bands(std::minus(), targets[r], output.levels[r]);
  }
  if (record.groups < 2) return gains;

  const BandRow allowed = volume_leveler_loudness_apply(merged_group_levels(output.levels, record.groups),
                                                        record.loudness_gains[kOverall], common);
  const BandRow room = map_bands(std::minus(), allowed, merged_group_levels(targets, record.groups));
  for (uint32_t r = kFirstGroup; r < record.count(); ++r) {
    gains[r] = map_bands(
        [](f32x4 gain, f32x4 left, f32x4 coupling) { return gain + min4(left, splat(0)) * coupling; },
        gains[r], room, record.coupling[r]);
  }
  return gains;
}

// A cut in loudness leaves faint bands nearly as they were, which would brighten the sound.
BandRow volume_leveler_rolloff(float long_term_gain) {
  constexpr uint32_t kFirstBand = 12;
  constexpr std::array<float, kMaxBands - kFirstBand> kShape = {0.000730803004f, 0.0264516883f, 0.0889506564f,
                                                                0.18822786f,     0.324283034f,  0.497116327f,
                                                                0.706728041f,    0.953117609f};
  constexpr float kDepth = 0.26953775f;
  BandRow rolloff{};
  if (long_term_gain > 0) return rolloff;
  for (uint32_t band = kFirstBand; band < kMaxBands; ++band)
    rolloff[band] = long_term_gain <= kMute ? kMute : kShape[band - kFirstBand] * long_term_gain * kDepth;
  return rolloff;
}

}  // namespace

void volume_leveler_output_gains(leveler_output_s& output, const band_smoother_coefs_s& smoother,
                                 const leveler_band_record_s& record, bool jump,
                                 const leveler_common_gains_s& common, mivo_vr_band_levels_s* levels,
                                 mivo_vr_band_gains_s* gains, int32_t* display) {
  const PerRecord<BandRow> shaped = common.modeled_volume <= kMute
                                        ? in_every_record(filled_row(kMute))
                                        : group_gains(output, smoother, record, jump, common);
  const BandRow rolloff = volume_leveler_rolloff(common.long_term_gain);

  // No term lifts what another has muted.
  const auto combine = [offset = splat(common.target_offset)](f32x4 gain, f32x4 treble) {
    return min4(min4(gain, treble), offset) <= kMute ? splat(kMute) : clamp4(gain + offset + treble, -1, 1);
  };
  for (uint32_t group = 0; group < record.groups; ++group) {
    const BandRow row = map_bands(combine, shaped[kFirstGroup + group], rolloff);
    add_band_gains(row, group, levels, gains);
    if (group == 0) add_to_display(row, record.bands, display);
  }
}

}  // namespace mivo
