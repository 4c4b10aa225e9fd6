// What an init record says is built, and what each output mode needs of it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/mivo_vr.h"

namespace mivo {

enum path_mode_e : uint32_t { kPathSpeakers, kPathPlainOutput, kPathNoRenderers };

inline constexpr uint32_t kMaxObjects = MIVO_VR_MAX_OBJECTS;

// Both take a path mode as init stores it, 0..2.
constexpr bool is_speaker_path(uint32_t path_mode) { return path_mode == kPathSpeakers; }
constexpr bool path_has_renderers(uint32_t path_mode) { return path_mode <= kPathPlainOutput; }

constexpr bool has_classifier(const mivo_vr_init_info_s& info) { return !info.content_classifier_off; }

constexpr bool has_binaural_renderer(const mivo_vr_init_info_s& info) {
  return path_has_renderers(info.path_mode) && info.delay_bank_tuning && info.source_renderer_tuning;
}

constexpr bool has_advanced_virtualizer(const mivo_vr_init_info_s& info) {
  return has_binaural_renderer(info) && is_speaker_path(info.path_mode) && info.extended_bed;
}

// The channels of the bed that objects are mixed into.
constexpr uint32_t bed_channels(const mivo_vr_init_info_s& info) {
  return info.extended_bed ? kMaxBedChannels : 8;
}

// The channels that the input filterbanks are laid out for.
constexpr uint32_t state_channel_capacity(const mivo_vr_init_info_s* info) {
  return std::max({info->max_objects, kMaxBedChannels, bed_channels(*info) + info->extra_channels});
}

constexpr bool is_headphone_mode(uint32_t mode) {
  return mode == MIVO_VR_MODE_HEADPHONES || mode == MIVO_VR_MODE_HEADPHONES_HEIGHTS;
}

constexpr bool is_speaker_pairs_mode(uint32_t mode) {
  return mode == MIVO_VR_MODE_SPEAKER_PAIRS || mode == MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS;
}

constexpr bool is_stereo_speakers_mode(uint32_t mode) {
  return mode == MIVO_VR_MODE_STEREO_SPEAKERS || mode == MIVO_VR_MODE_STEREO_SPEAKERS_HEIGHTS;
}

// The modes that run the binaural renderer.
constexpr bool is_renderer_mode(uint32_t mode) {
  return is_headphone_mode(mode) || is_stereo_speakers_mode(mode);
}

}  // namespace mivo
