// The fixed band gains of the speaker path: the graphic equalizer for all channels, and the audio
// optimizer with a curve for each speaker. The speaker output chain adds them to the block's band gains.
//
// A band setter tells whether anything changed; a refused record changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_curve.h"

namespace mivo {

struct graphic_equalizer_s {
  Param<bool> enable;
  UserBands bands;
  BandCurve gains;
};

void graphic_equalizer_init(graphic_equalizer_s* equalizer, const uint32_t* band_centres,
                            uint32_t band_count);
bool graphic_equalizer_bands_set(graphic_equalizer_s* equalizer, uint32_t count, const uint32_t* frequencies,
                                 const int32_t* gains);
void graphic_equalizer_commit(graphic_equalizer_s* equalizer);

struct audio_optimizer_s {
  Param<bool> enable;
  UserBands bands;
  std::array<BandCurve, kMaxOutputChannels> gains;
  std::array<const float*, kMaxOutputChannels> channel_levels;
};

size_t audio_optimizer_size();
audio_optimizer_s* audio_optimizer_init(const uint32_t* band_centres, uint32_t band_count, void* memory);
// `gains` holds ten arrays; a null one makes its channel flat.
bool audio_optimizer_bands_set(audio_optimizer_s* optimizer, uint32_t count, const uint32_t* frequencies,
                               const int32_t* const* gains);
void audio_optimizer_commit(audio_optimizer_s* optimizer);
inline bool audio_optimizer_is_enabled(const audio_optimizer_s* optimizer) {
  return optimizer->enable.active;
}
// Per output channel, a level130 gain per band.
inline const float* const* audio_optimizer_channel_gains_get(const audio_optimizer_s* optimizer) {
  return optimizer->channel_levels.data();
}

}  // namespace mivo
