/*
 * Holds two pair filters and a loudness matcher in one block of caller memory, and turns the
 * listener's distance into gains. The pair path works on the signals, with the given or the
 * default distance, while the two gain paths work on band levels. These add the same gain to the
 * levels and to the recorded gains, so that later steps see levels that already include it.
 */
#include "engine/spatial/speakers/dynamic_speaker_optimization.h"

namespace mivo {

struct dynamic_speaker_optimization_s {
  std::array<dso_pair_s*, 2> pairs;
  dso_loudness_s* loudness;
  uint32_t default_distance;  // cm
};

namespace {

struct Memory {
  dynamic_speaker_optimization_s* state;
  std::array<void*, 2> pairs;
  void* loudness;
};

// Serves both the size query and the initialisation, so the two cannot disagree. Braced
// initialisers run left to right, which fixes the order of the carving.
Memory lay_out(Carver& carver) {
  return {carver.create<dynamic_speaker_optimization_s>(),
          {carver.take_bytes(dso_pair_size()), carver.take_bytes(dso_pair_size())},
          carver.take_bytes(dso_loudness_size())};
}

using ChannelGains = std::array<PerBand<float>, kMaxOutputChannels>;

// The curves over the distance are written in units of 2 m, and change their form there.
constexpr uint32_t kCurveUnit = 200;  // cm
float in_curve_units(uint32_t centimetres) { return static_cast<float>(centimetres) * (1.0f / kCurveUnit); }

// The pieces meet: 10 x - 4 dB gives 0 at 80 cm (x = 0.4) and 6 dB at 2 m (x = 1), where 6 x takes
// over until it is held at 3 m.
float flat_gain(uint32_t centimetres) {
  constexpr uint32_t kRisesFrom = 80, kRisesUpTo = 300;  // cm
  if (centimetres <= kRisesFrom) return 0;
  if (centimetres <= kCurveUnit) return in_curve_units(centimetres) * level_from_db(10) - level_from_db(4);
  return in_curve_units(std::min(centimetres, kRisesUpTo)) * level_from_db(6);
}

// What the level falls by on its way to the listener, in db16: about 20 dB from 2 m on.
int32_t distance_loss(uint32_t centimetres) {
  const float x = in_curve_units(centimetres);
  // The parabola also comes to -0.30507 at x = 1, so nothing jumps at 2 m. The result is negative:
  // 1 m gives about -0.2398, which becomes -246, or some 15 dB of loss.
  const float loss =
      centimetres > kCurveUnit ? -0.30506992f : 0.324155f * x * x - 0.61676866f * x - 0.012456294f;
  return static_cast<int32_t>(std::floor(1024 * loss));
}

template <typename GainOf>
void add_gains(mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains, GainOf gain_of) {
  for (uint32_t channel = 0; channel < levels->rows; ++channel) {
    for (uint32_t band = 0; band < levels->columns; ++band) {
      const float gain = gain_of(channel, band);
      // Only the level is limited, so at the limit it may move by less than the gain recorded
      // below.
      levels->data[channel][band] = clamp_level(levels->data[channel][band] + gain);
      gains->data[channel][band] += gain;
    }
  }
}

}  // namespace

size_t dynamic_speaker_optimization_size() { return carved_size(lay_out); }

size_t dynamic_speaker_optimization_scratch_size() {
  // No call needs both at once, so the larger of the two is enough.
  return std::max(dso_pair_scratch_size(), placed_size<ChannelGains>());
}

dynamic_speaker_optimization_s* dynamic_speaker_optimization_init(uint32_t base_rate,
                                                                  uint32_t default_distance,
                                                                  const dso_loudness_table_s* table,
                                                                  const dso_curves& curves, void* memory) {
  Carver carver(memory);
  const auto [dso, pairs, loudness] = lay_out(carver);
  dso->pairs = {dso_pair_init(base_rate, pairs[0]), dso_pair_init(base_rate, pairs[1])};
  dso->loudness = dso_loudness_init(table, curves, loudness);
  dso->default_distance = default_distance;
  return dso;
}

void dynamic_speaker_optimization_reset(dynamic_speaker_optimization_s* dso) {
  for (dso_pair_s* pair : dso->pairs) dso_pair_reset(pair);
  dso_loudness_reset(dso->loudness);
}

void dynamic_speaker_optimization_pair_process(dynamic_speaker_optimization_s* dso, uint32_t pair,
                                               const mivo_vr_band_buffer_s& channels,
                                               const dso_additions_s& additions, dso_geometry_s geometry,
                                               bool use_distance, const uint32_t* band_ends, void* scratch) {
  // The geometry is passed by value, so the caller's distance stays as it was.
  if (!use_distance) geometry.distance = dso->default_distance;
  dso_pair_process(dso->pairs[pair], channels, additions, geometry, band_ends, scratch);
}

void dynamic_speaker_optimization_distance_offset(mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains,
                                                  const dso_distance_s& distance) {
  if (!distance.enabled || distance.scale == 0) return;
  const float gain = flat_gain(distance.centimetres) * distance.scale;
  add_gains(levels, gains, [&](uint32_t, uint32_t) { return gain; });
}

void dynamic_speaker_optimization_distance_gains(dynamic_speaker_optimization_s* dso,
                                                 mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains,
                                                 const dso_distance_s& distance, int32_t reference_level,
                                                 const dso_curves& curves, float headroom, void* scratch) {
  // Unlike in the flat offset, a scale of 0 does not return here, and the matcher still runs.
  if (!distance.enabled) return;
  auto& matching = scratch_as<ChannelGains>(scratch);
  // Must come before the gains are added, since the matcher reads the levels as they arrived. The
  // loss is negative, so it is added to the reference.
  dso_loudness_gains(dso->loudness, reference_level + distance_loss(distance.centimetres), curves, *levels,
                     headroom, matching.data());
  add_gains(levels, gains,
            [&](uint32_t channel, uint32_t band) { return matching[channel][band] * distance.scale; });
}

}  // namespace mivo
