// What the stages of the chain share while they work on one block.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/core/state.h"

namespace mivo {

// The level that band levels are measured against, level130: the front end's 18 dB down, and 6 dB more.
inline constexpr float kBlockLevelOffset = -0.18509077f;

// Taken off with the dynamics' gains, for the stages after them; the limiter gives it back.
inline constexpr float kChainHeadroom = level_from_db(14);

inline constexpr float kMostSystemLevel = level_from_db(44);

// The way that a block takes. It is decided at entry, and holds when a stage changes the channel count.
// Mono input takes none of the virtualizers.
struct block_paths_s {
  bool renderer;         // the binaural renderer, on channel input
  bool object_render;    // the frame driver has rendered the objects already
  bool stereo_speakers;  // the crosstalk canceller
  bool three_pair;
  bool advanced;

  // The virtualizer's steering value applies: stereo input on its way to two outputs.
  bool stereo_speaker_steering;
  bool three_pair_steering;
  bool advanced_steering;

  int32_t map_mode;  // 0 without a channel map

  bool is_virtualized() const { return renderer || three_pair || advanced; }
};

// All level130.
struct block_levels_s {
  float volmax;    // the volmax boost, while the leveler is on
  float boost;     // that and the calibration boost
  float system;    // that and the system gain
  float residual;  // what is left to apply once the leveler has done its share

  // A cut goes in early, with the headroom; a boost goes in last, right before the limiter.
  float band_gain() const { return std::min(residual, 0.0f) - kChainHeadroom; }
  float output_gain() const { return std::max(residual, 0.0f); }
};

// What the speaker virtualizers lead around their renderers.
enum aside_channel_e : uint32_t { kAsideCentre, kAsideLfe, kAsideDry, kAsideChannels = kAsideDry + 2 };

struct block_s {
  mivo_vr_state_s& state;
  engine_params_s& params;
  const mivo_vr_rate_config_s& rate;

  mivo_vr_band_frame_s& frame;
  mivo_vr_band_frame_s& extension;

  uint32_t mode;
  uint32_t input_channels;  // of the frame at entry
  uint32_t mode_channels;   // before any custom matrix
  block_paths_s paths;
  block_levels_s level;

  // Work space for the dynamics, and again for the speaker output chain: twelve rows each.
  mivo_vr_band_levels_s band_levels;
  mivo_vr_band_gains_s band_gains;

  mivo_vr_band_buffer_s aside;  // by aside_channel_e

  // What the stages add up for the meter.
  PerBand<int32_t> display_gains;  // db16
  PerBand<float> display_levels;   // level130

  void* scratch;  // for one stage at a time
};

}  // namespace mivo
