/*
 * Builds a demanding setup: an engine configuration, the switches that put its modules to work,
 * and a programme to play through it. The configuration is needed when the Engine is constructed;
 * the enabling functions and the mode setting then act on that live engine. Programmes are
 * composed once and kept for later callers.
 */
#include "tests/support/fullest_chain.h"

#include <cmath>
#include <map>

#include "tests/support/tuning.h"

namespace test {
namespace {

Audio compose(uint32_t channels, uint32_t rate) {
  // A multiple of 1024 suits the block lengths 256, 512 and 1024 alike: at 48 kHz, 144000 frames
  // become 143360.
  const size_t frames = size_t{3} * rate / 1024 * 1024;
  const auto swing = [rate](double radians_per_second, size_t frame) {
    return std::sin(radians_per_second * static_cast<double>(frame) / rate);
  };
  Signal shared = band_noise(200, 4000, -22, frames, rate);
  // The rectified sine makes the band pulse about 3.8 times a second; the chord is added
  // afterwards and so stays steady.
  for (size_t i = 0; i < frames; ++i) shared[i] *= static_cast<float>(std::abs(swing(12, i)));
  for (double hz : {55, 220, 277, 330}) {
    const Signal note = sine(hz, -28, frames, rate);
    for (size_t i = 0; i < frames; ++i) shared[i] += note[i];
  }

  Audio audio;
  for (uint32_t channel = 0; channel < channels; ++channel) {
    Signal& signal = audio.emplace_back(pink_noise(-24, frames, rate, 2 + channel));
    // The gain runs between 0.3 and 1.7 over about three seconds, in step on all channels.
    for (size_t i = 0; i < frames; ++i)
      signal[i] = (signal[i] + shared[i]) * static_cast<float>(1 + 0.7 * swing(2.1, i));
  }
  return audio;
}

}  // namespace

// Composes on the first request for a channel count and rate. Map entries stay put when others are
// added, so references returned earlier remain valid.
const Audio& programme(uint32_t channels, uint32_t rate) {
  static std::map<std::pair<uint32_t, uint32_t>, Audio> made;
  Audio& audio = made[{channels, rate}];
  if (audio.empty()) audio = compose(channels, rate);
  return audio;
}

mivo_vr_init_info_s with_every_module(mivo_vr_init_info_s info) {
  info.content_classifier_off = 0;
  info.harmonic_bass_on = 1;
  return info;
}

mivo_vr_init_info_s fullest_info(uint32_t rate, bool extended_bed, uint32_t path_mode) {
  mivo_vr_init_info_s info = with_every_module(speaker_info(rate, path_mode));
  info.max_objects = kFullestObjects;
  info.extra_channels = 2;
  info.extended_bed = extended_bed;
  return info;
}

std::vector<uint32_t> served_modes(const mivo_vr_init_info_s& info) {
  // An extended bed trades modes 10 to 13 for mode 15.
  if (info.extended_bed) return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15};
  return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
}

void enable_dynamics(Engine& engine) {
  // The list compiles only while these setters share one signature.
  for (auto enable :
       {mivo_vr_volume_leveler_enable_set, mivo_vr_ieq_enable_set, mivo_vr_dialog_enhancer_enable_set,
        mivo_vr_graphic_equalizer_enable_set, mivo_vr_regulator_speaker_dist_enable_set,
        mivo_vr_mi_ieq_steering_enable_set, mivo_vr_mi_qv_leveler_steering_enable_set,
        mivo_vr_mi_dialog_enhancer_steering_enable_set}) {
    enable(engine, 1);
  }
  mivo_vr_dialog_enhancer_amount_set(engine, 8);
  mivo_vr_dialog_enhancer_ducking_set(engine, 4);
  const uint32_t hz[] = {100, 1000, 10000};
  const int32_t gains[] = {48, -16, 32};
  mivo_vr_graphic_equalizer_bands_set(engine, 3, hz, gains);
}

void enable_every_module(Engine& engine) {
  enable_dynamics(engine);
  for (auto enable : {mivo_vr_volume_modeler_enable_set, mivo_vr_bass_enhancer_enable_set,
                      mivo_vr_bass_extraction_enable_set, mivo_vr_mi_surround_compressor_steering_enable_set,
                      mivo_vr_mi_virtualizer_steering_enable_set}) {
    enable(engine, 1);
  }
  mivo_vr_bass_enhancer_boost_set(engine, 48);
  mivo_vr_height_filter_mode_set(engine, 1);
  mivo_vr_harmonic_bass_mode_set(engine, 3);
}

void set_any_mode(Engine& engine, uint32_t mode, uint32_t outputs) {
  if (mode != MIVO_VR_MODE_ADVANCED_SPEAKERS) return engine.set_mode(mode);
  constexpr int32_t kHalf = 8192;
  std::vector<int32_t> matrix;
  // One row per channel, each feeding the outputs of its own parity: two channels on four outputs
  // give 8192, 0, 8192, 0, then 0, 8192, 0, 8192.
  for (uint32_t channel = 0; channel < mivo_vr_output_channel_count_get(mode); ++channel) {
    for (uint32_t output = 0; output < outputs; ++output)
      matrix.push_back(output % 2 == channel % 2 ? kHalf : 0);
  }
  mivo_vr_output_mode_set(engine, mode, outputs, matrix.data());
}

}  // namespace test
