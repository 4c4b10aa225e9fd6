/*
 * Runs each block through a fixed chain that ends in gains per band. The levels go into a scratch
 * record, from which loudness is estimated, smoothed and tracked; the tracked loudness then drives
 * the leveling curve, the compressor and the ieq, and the output stage joins these with the
 * volume. The stages share that record and the state in volume_leveler_s, so the order of calls in
 * volume_leveler_process matters.
 */
#include "engine/dynamics/leveler/volume_leveler.h"

#include "engine/core/base/memory.h"
#include "engine/dynamics/leveler/dynamics.h"
#include "engine/dynamics/leveler/gain_computer.h"
#include "engine/dynamics/leveler/level_tracker.h"
#include "engine/dynamics/leveler/loudness_estimate.h"
#include "engine/dynamics/leveler/output_gains.h"
#include "engine/dynamics/leveler/volume_modeler.h"

namespace mivo {

struct volume_leveler_s {
  const leveler_tables_s* tables;
  loudness_estimator_s estimator;
  loudness_smoother_s smoother;
  gain_computer_s gain_computer;
  level_tracker_s tracker;
  leveler_dynamics_s dynamics;
  ieq_s ieq;
  leveler_output_s output;
};

namespace {

constexpr float kLowestTarget = -0.30769226f;  // -40 dB
constexpr float kHighestVolume = 0.2307692f;   // 30 dB

// A programme at the input target is taken to be heard at 79.5 dB. Whatever the target, a signal that far
// below full scale is a pause.
constexpr float kListeningLevel = 0.41538462f + 0.19615382f;

constexpr float kLevelPerLoudness = 2 * 0.89540535f;

// While the programme is new the compressor cuts along the leveling curve, doing the work that the leveling
// gain has yet to take over.
leveler_curve_s compression_curve_at(const volume_leveler_settings_s& settings, float maturity) {
  leveler_curve_s curve = *settings.compression_curve;
  if (!settings.leveling_curve) return curve;
  const leveler_curve_side_s own = curve.cut, &leveling = settings.leveling_curve->cut;
  // `maturity` is the weight of the compressor's own values: with 0.25 and knee starts of 0.1 and
  // 0.3 the new start is 0.025 + 0.225 = 0.25. The knee keeps its own width, so its end moves with
  // its start.
  volume_leveler_curve_build(&curve, blend(maturity, own.knee_start, leveling.knee_start),
                             blend(maturity, own.line_slope + 1, leveling.line_slope + 1),
                             own.knee_end - own.knee_start);
  return curve;
}

// The modeler takes over the whole volume when that is below full, and undoes the part that is applied
// elsewhere.
leveler_common_gains_s common_gains(const volume_leveler_settings_s& settings, float target_offset,
                                    float leveling_gain) {
  const float system_gain = std::clamp(settings.system_gain, -kAlmostOne, kHighestVolume);
  const float elsewhere = std::clamp(settings.modeler_offset, -kAlmostOne, kHighestVolume);
  const float volume = clamp_to_scale(system_gain + elsewhere);
  if (!settings.modeler_enable || volume >= 0) {
    return {.volume = system_gain,
            .modeled_volume = 0,
            .target_offset = target_offset,
            .long_term_gain = leveling_gain};
  }
  const float modeled = volume_modeler_map(volume);
  // With -13 dB here and -6.5 dB elsewhere the modeler has mapped -19.5 dB. The plain volume is 0
  // because the modeled gain already holds it, and subtracting -6.5 dB raises the offset by as
  // much, which cancels the part applied elsewhere.
  return {.volume = 0,
          .modeled_volume = modeled,
          .target_offset = target_offset - elsewhere,
          .long_term_gain = leveling_gain + modeled};
}

}  // namespace

size_t volume_leveler_size() { return placed_size<volume_leveler_s>(); }

size_t volume_leveler_scratch_size() { return volume_leveler_band_record_size(); }

volume_leveler_s* volume_leveler_init(const leveler_tables_s* tables, void* memory) {
  auto* leveler = place<volume_leveler_s>(memory);
  leveler->tables = tables;
  return leveler;
}

float volume_leveler_process(volume_leveler_s* leveler, const volume_leveler_settings_s& settings,
                             mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains, int32_t* display,
                             void* scratch) {
  const float in_target = std::clamp(settings.in_target, kLowestTarget, 0.0f);
  const float target_offset = std::clamp(settings.out_target, kLowestTarget, 0.0f) - in_target;
  // With all three features off the block is not measured, no gain is added and the state stays as
  // it was.
  if (!settings.compression_curve && !settings.modeler_enable && !settings.ieq.enable) return target_offset;

  const leveler_tables_s& tables = *leveler->tables;
  leveler_band_record_s& record = volume_leveler_band_record_layout(scratch, levels->rows, levels->columns);
  // A lower target needs a larger offset: at -20 dB it is 79.5 + 20 = 99.5 dB, which brings a
  // programme at its target to 79.5 dB again.
  volume_leveler_band_levels(tables.ear_weights, *levels, kListeningLevel - in_target, record);
  const loudness_estimate_s estimate = volume_leveler_loudness_estimate(leveler->estimator, tables.estimator,
                                                                        record, settings.reset, -in_target);
  volume_leveler_loudness_smooth(leveler->smoother, tables.smoother, estimate.jump(), record);
  const leveler_events_s events = volume_leveler_gain_compute(leveler->gain_computer, tables.gain_computer,
                                                              record, estimate, settings.steering);
  volume_leveler_level_track(leveler->tracker, tables.tracker, record, estimate, events);

  const PerRecord<leveler_spectrum_s>& tracked = leveler->tracker.programme.fast;
  // Read after the tracker has run, or the leveling gain would lag by a block.
  const float departure = leveler->tracker.slow[kOverall].total - kReferenceLoudness;
  const float leveling_gain =
      settings.leveling_curve ? volume_leveler_curve_eval(*settings.leveling_curve, departure) : 0;

  // The compressor's memory of the old programme would otherwise shape the first gains after a
  // restart, so it is cleared before the compressor runs.
  if (estimate.restart) leveler->dynamics = {};
  if (settings.compression_curve) {
    const leveler_curve_s curve = compression_curve_at(settings, estimate.maturity);
    const leveler_compression_s compression{curve, settings.times ? *settings.times : tables.dynamics.times,
                                            settings.drc_enable, leveling_gain, settings.lowest_gain};
    volume_leveler_dynamics_process(leveler->dynamics, tables, compression, tracked, events, record);
  }
  volume_leveler_ieq_gains(leveler->ieq, tables, settings.ieq,
                           {estimate, events, tracked[kOverall].bands, leveling_gain}, record, display);

  const leveler_common_gains_s common = common_gains(settings, target_offset, leveling_gain);
  volume_leveler_output_gains(leveler->output, tables.output_smoother, record, estimate.jump(), common,
                              levels, gains, display);
  // The long-term gain is in loudness and the offset in level130, so it is converted before the
  // two are added: 0.01 in loudness counts as about 0.0179, or 2.3 dB.
  return common.target_offset + (settings.compression_curve ? kLevelPerLoudness * common.long_term_gain : 0);
}

// `step` must not be negative, or the bounds of the clamp would cross. With `reset` the old value
// is not read and need not be set. From 0.1 toward 0.5 a step of 0.05 gives 0.15.
float volume_leveler_target_slew(float* slewed, bool reset, float target, float step) {
  return *slewed = reset ? target : std::clamp(target, *slewed - step, *slewed + step);
}

}  // namespace mivo
