/*
 * Shapes the spectrum by multiplying complex bins with real gains. channel_equalizer_bands_set
 * leaves the user's band gains pending; channel_equalizer_commit makes them active and rebuilds
 * the bin curve of each channel that changed. bin_equalizer_apply only multiplies by finished
 * curves, so a set is not heard before its commit.
 */
#include "engine/spatial/bin_equalizer.h"

#include "engine/core/base/band_gains.h"
#include "engine/primitives/complex.h"

namespace mivo {
namespace {

constexpr int32_t kGainRange = db16_from_db(30);

void build_curve(const PerBand<int32_t>& gains, uint32_t band_count, const uint32_t* band_ends,
                 PerBin<float>& curve) {
  // A gain of 96 comes to 96 * 0.010381, about 0.997 octave, which is close to a doubling of the
  // amplitude.
  constexpr float kOctavesPerDb16 = 340.16544f * 0x1p-15f;
  PerBand<float> linear;
  std::copy(gains.begin(), gains.end(), linear.begin());
  exp2_scaled_vector(linear.data(), linear.data(), band_count, kOctavesPerDb16);
  bin_gains_from_bands(linear.data(), band_ends, band_count, curve);
}

void apply_curve(const mivo_vr_band_buffer_s& buffer, uint32_t channel, const float* curve) {
  for (uint32_t slot = 0; slot < buffer.slots; ++slot) {
    float* bins = buffer.data[channel][slot];
    for (uint32_t bin = 0; bin < kBins; bin += kLanes)
      store_complex4(bins, bin, load_complex4(bins, bin) * load4(curve + bin));
  }
}

}  // namespace

void channel_equalizer_init(channel_equalizer_s* equalizer, const uint32_t* band_centres,
                            uint32_t band_count) {
  *equalizer = {};
  equalizer->bands = {band_centres, band_count};
  // Curves are built only for channels whose gains change, so the others need unity from the
  // start.
  for (auto& curve : equalizer->curves) curve.fill(1);
}

bool channel_equalizer_bands_set(channel_equalizer_s* equalizer, uint32_t count, const uint32_t* frequencies,
                                 const int32_t* gains) {
  const bool accepted = equalizer->bands.accept(count, frequencies);
  bool changed = false;
  for (size_t channel = 0; channel < kMaxBedChannels; ++channel) {
    auto& channel_gains = equalizer->gains[channel];
    // `|=` does not short-circuit, so every channel is handled even after a change was found. The
    // gains lie channel after channel: with a count of 10, channel 2 starts at 20.
    changed |= accepted ? band_map_gains(&equalizer->bands.map, channel_gains.pending.data(),
                                         gains + channel * count, -kGainRange, kGainRange)
                        : channel_gains.set({});
  }
  return changed;
}

void channel_equalizer_commit(channel_equalizer_s* equalizer, const uint32_t* band_ends) {
  equalizer->enable.commit();
  for (uint32_t channel = 0; channel < kMaxBedChannels; ++channel) {
    auto& gains = equalizer->gains[channel];
    // A channel whose gains did not change keeps its curve, whatever `band_ends` holds now.
    if (gains.commit())
      build_curve(gains.active, equalizer->bands.band_count, band_ends, equalizer->curves[channel]);
  }
}

float bin_equalizer_apply(mivo_vr_band_frame_s* frame, const float* height_curve, const ChannelCurves* curves,
                          int32_t exponent) {
  const uint32_t channels = frame->main.channels;
  for (uint32_t channel = 0; channel < channels; ++channel) {
    if (frame->is_silent(channel)) continue;
    if (curves) apply_curve(frame->main, channel, (*curves)[channel].data());
    // With twelve channels these are 10 and 11; a lone channel gets no height filter.
    if (height_curve && channels >= 2 && channel >= channels - 2)
      apply_curve(frame->main, channel, height_curve);
  }
  // Only the user's curves were scaled down, so without them there is nothing to give back.
  return curves ? static_cast<float>(exponent) * kLevelPerAmplitudeOctave : 0;
}

}  // namespace mivo
