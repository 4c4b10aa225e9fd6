// Real gains per bin, late in the chain: the user's curve for each channel, and the height filter.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/core/base/band_curve.h"

namespace mivo {

using ChannelCurves = std::array<PerBin<float>, kMaxBedChannels>;

struct channel_equalizer_s {
  Param<bool> enable;
  UserBands bands;
  std::array<Param<PerBand<int32_t>>, kMaxBedChannels> gains;  // db16
  ChannelCurves curves;
};

void channel_equalizer_init(channel_equalizer_s* equalizer, const uint32_t* band_centres,
                            uint32_t band_count);
// `gains` holds `count` values for each of the twelve channels. A refused record makes all of them flat.
// Tells whether anything changed.
bool channel_equalizer_bands_set(channel_equalizer_s* equalizer, uint32_t count, const uint32_t* frequencies,
                                 const int32_t* gains);
void channel_equalizer_commit(channel_equalizer_s* equalizer, const uint32_t* band_ends);

// Applies `curves` to every sounding channel and `height_curve`, of 80 gains, to the last two; either may
// be null. `exponent` says by how many halvings the curves were scaled down; the result is that in
// level130, for the output stage to give back.
float bin_equalizer_apply(mivo_vr_band_frame_s* frame, const float* height_curve, const ChannelCurves* curves,
                          int32_t exponent);

}  // namespace mivo
