// The engine's state: the start of the caller's persistent block, with the modules' states behind it.
// Only the core includes this; a module gets what it needs as arguments.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "engine/core/configuration.h"
#include "engine/core/front_end.h"
#include "engine/core/head_orientation.h"
#include "engine/core/mixing/downmix.h"
#include "engine/core/mixing/mix_matrix.h"
#include "engine/core/params.h"
#include "engine/core/rate_config.h"
#include "engine/core/state_lock.h"
#include "engine/mivo_vr.h"
#include "engine/spatial/speakers/eye_geometry.h"

namespace mivo {

struct advanced_virtualizer_s;
struct band_level_meter_s;
struct binaural_renderer_s;
struct block_delay_s;
struct content_classifier_s;
struct dialog_enhancer_s;
struct dynamic_speaker_optimization_s;
struct harmonic_bass_s;
struct extension_delay_s;
struct ieq_target_s;
struct object_path_s;
struct output_stage_s;
struct speaker_output_s;
struct surround_compressor_s;
struct surround_decoder_s;
struct upmix_config_s;
struct volume_leveler_s;
struct virtualizer_s;

enum frame_path_e { kFramePathChannels, kFramePathObjectsToEars, kFramePathObjectsToBed };

// What the last prepare was given. Only the real-time thread touches it.
struct call_s {
  mivo_vr_pcm_buffer_s input;
  uint32_t blocks;

  bool caller_steers;
  downmix_levels_s downmix_levels;

  head_orientation_s head;
  const int32_t* head_angles;  // the caller's; null without an orientation

  bool has_drc_metadata;
  mivo_vr_drc_metadata_s drc_metadata;

  const side_metadata_frame_s* object_metadata;  // null for channel input
  uint32_t metadata_offset;
  int32_t trim;                // half dB. Like the DRC metadata, it is replaced in each block of objects
  uint32_t channel_map_count;  // 0: no map in force
};

// Fixed at init. A module that the configuration leaves out is null.
struct modules_s {
  object_path_s* objects;
  extension_delay_s* extension_delay;

  surround_decoder_s* surround_decoder;

  surround_compressor_s* surround_compressor;
  dialog_enhancer_s* dialog_enhancer;
  ieq_target_s* ieq_target;
  volume_leveler_s* volume_leveler;

  void* mix_matrix_memory;

  binaural_renderer_s* binaural_renderer;
  virtualizer_s* virtualizer;  // with the crosstalk canceller
  advanced_virtualizer_s* advanced_virtualizer;
  dynamic_speaker_optimization_s* dso;

  harmonic_bass_s* harmonic_bass;
  block_delay_s* aside_delay;  // what the advanced path leads around harmonic bass has to wait as long

  audio_optimizer_s* audio_optimizer;
  speaker_output_s* speaker_output;  // path mode 0
  output_stage_s* output_stage;      // path modes 1 and 2
  band_level_meter_s* meter;
  content_classifier_s* classifier;
};

struct leveler_memory_s {
  uint32_t groups;     // the channel groups that the leveler was started for; 0 before the first block
  float in_target;     // level130, on its way to the one that is set
  float level_offset;  // level130: the leveler's gain in the last block, for the modules that come before it
};

// What the binaural renderer is set up for.
struct renderer_use_s {
  bool for_speakers;
  bool for_objects;

  bool operator==(const renderer_use_s&) const = default;
};

// What the chain remembers from one block to the next.
struct chain_memory_s {
  content_steering_values steering;
  const upmix_config_s* upmix_config;  // null if the last block was not upmixed
  leveler_memory_s leveler;

  std::optional<renderer_use_s> renderer_use;  // in the last block
  bool virtualizer_active;                     // a speaker virtualizer ran in the last block
  eye_geometry_s eyes;

  // The custom matrix without the inputs that were silent; null when it has to be built again.
  const mix_matrix_rows_s* mix_rows;
  uint32_t mix_rows_silent_mask;
};

}  // namespace mivo

struct mivo_vr_state_s {
  mivo_vr_init_info_s info;
  const mivo::mivo_vr_rate_config_s* rate;

  mivo::state_lock_s lock;
  bool dirty;  // under the lock: some pending value waits for the commit
  mivo::engine_params_s params;
  std::atomic<bool> reset_requested;    // by mivo_vr_reset, of the next process
  std::atomic<bool> restart_requested;  // by mivo_vr_restart, of the next process
  std::atomic<bool> commit_held;        // by mivo_vr_commit_hold

  mivo::call_s call;
  mivo::frame_path_e frame_path;  // of the last process
  bool fading_in;                 // the first block after a restart, which takes its input in by a fade
  mivo::front_end_s front_end;
  mivo::modules_s modules;
  mivo::chain_memory_s chain;
  mivo::regulator_results_s regulator_results;
};
