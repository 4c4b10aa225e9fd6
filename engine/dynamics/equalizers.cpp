/*
 * Takes band gains at the caller's frequencies, fits them to the engine's bands and makes them
 * active on commit. The graphic equalizer has a single curve, while the optimizer has one per
 * output channel and lives in memory that its caller provides.
 */
#include "engine/dynamics/equalizers.h"

#include "engine/core/base/memory.h"

namespace mivo {
namespace {

constexpr int32_t kGraphicRange = db16_from_db(36);
constexpr int32_t kOptimizerRange = db16_from_db(30);

}  // namespace

void graphic_equalizer_init(graphic_equalizer_s* equalizer, const uint32_t* band_centres,
                            uint32_t band_count) {
  *equalizer = {};
  equalizer->bands = {band_centres, band_count};
}

bool graphic_equalizer_bands_set(graphic_equalizer_s* equalizer, uint32_t count, const uint32_t* frequencies,
                                 const int32_t* gains) {
  return equalizer->bands.accept(count, frequencies) &&
         equalizer->gains.set(equalizer->bands, gains, -kGraphicRange, kGraphicRange);
}

void graphic_equalizer_commit(graphic_equalizer_s* equalizer) {
  commit_all(equalizer->enable, equalizer->gains);
}

size_t audio_optimizer_size() { return placed_size<audio_optimizer_s>(); }

audio_optimizer_s* audio_optimizer_init(const uint32_t* band_centres, uint32_t band_count, void* memory) {
  // The memory must hold audio_optimizer_size() bytes and outlive the optimizer.
  auto* optimizer = place<audio_optimizer_s>(memory);
  optimizer->bands = {band_centres, band_count};
  for (uint32_t channel = 0; channel < kMaxOutputChannels; ++channel) {
    // These pointers lead into the optimizer itself, so it must stay where it was placed: a plain
    // copy would still point at the first one's levels.
    optimizer->channel_levels[channel] = optimizer->gains[channel].levels.data();
  }
  return optimizer;
}

bool audio_optimizer_bands_set(audio_optimizer_s* optimizer, uint32_t count, const uint32_t* frequencies,
                               const int32_t* const* gains) {
  if (!optimizer->bands.accept(count, frequencies)) return false;
  bool changed = false;
  for (uint32_t channel = 0; channel < kMaxOutputChannels; ++channel) {
    BandCurve& curve = optimizer->gains[channel];
    // A null array replaces the old gains with 0 dB instead of keeping them, and counts as a
    // change only if they differed.
    changed |= gains[channel] ? curve.set(optimizer->bands, gains[channel], -kOptimizerRange, kOptimizerRange)
                              : curve.db16.set({});
  }
  return changed;
}

void audio_optimizer_commit(audio_optimizer_s* optimizer) {
  optimizer->enable.commit();
  for (BandCurve& curve : optimizer->gains) curve.commit();
}

}  // namespace mivo
