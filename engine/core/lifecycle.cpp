// The size of an engine, its layout in the caller's memory, and its end.
#include "engine/core/chain/dynamics_stage.h"
#include "engine/core/chain/renderer_path.h"
#include "engine/core/chain/speaker_stages.h"
#include "engine/core/commit.h"
#include "engine/core/frame_driver.h"
#include "engine/core/objects/object_state.h"
#include "engine/core/output/output_stage.h"
#include "engine/core/output/speaker_output.h"
#include "engine/core/state.h"
#include "engine/dynamics/band_level_meter.h"
#include "engine/dynamics/classifier/content_classifier.h"
#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"
#include "engine/spatial/harmonic_bass/harmonic_bass.h"
#include "engine/spatial/surround_decoder/surround_decoder.h"

namespace mivo {
namespace {

// An init record as the engine keeps it, with its rate's record; that is null if it is not supported.
struct Setup {
  mivo_vr_init_info_s info;
  const mivo_vr_rate_config_s* rate = nullptr;

  explicit Setup(const mivo_vr_init_info_s& given) : info(given) {
    // An unknown path mode is not refused but taken as the speaker path. Too many objects or extra
    // channels, however, leave the rate null, which the entry points answer with a size of 0 or a
    // null state.
    if (info.path_mode > kPathNoRenderers) info.path_mode = kPathSpeakers;
    if (info.max_objects <= kMaxObjects && info.extra_channels <= kMaxObjects)
      rate = rate_config_lookup(info.sample_rate);
  }
};

void carve_output(Carver& carver, const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate,
                  modules_s& modules) {
  if (info.harmonic_bass_on) {
    const uint32_t upper_bins = block_hybrid_bins(rate.block_length) - kBins;
    modules.harmonic_bass = carver.module(
        harmonic_bass_size(upper_bins), [&](void* memory) { return harmonic_bass_init(memory, upper_bins); });
  }
  // Sized for the largest mix of inputs and outputs, whatever the layout in use.
  modules.mix_matrix_memory = carver.take_bytes(mix_matrix_size(kMaxBedChannels, kMaxOutputChannels));
  // An engine has either the speaker output or the output stage. The one left out stays null,
  // which is what the resets and mivo_vr_close test for.
  if (is_speaker_path(info.path_mode)) {
    modules.audio_optimizer = carver.module(audio_optimizer_size(), [&](void* memory) {
      return audio_optimizer_init(rate.band_centres, rate.band_count, memory);
    });
    modules.speaker_output = carver.module(speaker_output_size(rate.block_length), [&](void* memory) {
      return speaker_output_init(memory, speaker_chain_rate(rate));
    });
  } else {
    modules.output_stage = carver.module(output_stage_size(rate.block_length), [&](void* memory) {
      return output_stage_init(memory, rate.sample_rate, rate.block_length);
    });
  }
  modules.meter = carver.module(band_level_meter_size(),
                                [&](void* memory) { return band_level_meter_init(memory, rate.base_rate); });
}

// Joins init and enable in one function, since the carver takes a single call that turns memory
// into a finished module.
content_classifier_s* start_classifier(void* memory, uint32_t base_rate) {
  const content_classifier_config_s config = {base_rate};
  content_classifier_s* classifier = content_classifier_init(&config, memory);
  content_classifier_enable(classifier, 1);
  return classifier;
}

// All that lies behind the state.
struct Layout {
  front_end_s front_end;
  modules_s modules;
};

// Runs once to count bytes for mivo_vr_query_memory and once over the caller's memory in
// mivo_vr_init. Both passes must take the same blocks in the same order, so what is carved may
// depend only on the setup, and a new module must be carved in here to be counted. The setup's
// rate must not be null.
Layout carve_engine(Carver& carver, const Setup& setup) {
  const mivo_vr_init_info_s& info = setup.info;
  const mivo_vr_rate_config_s& rate = *setup.rate;
  Layout layout = {filterbanks_init(carver, state_channel_capacity(&info), rate), {}};
  layout.modules.surround_decoder = carver.module(surround_decoder_size(), surround_decoder_init);
  carve_object_path(carver, info, rate, layout.modules);
  carve_dynamics(carver, info, rate, layout.modules);
  carve_binaural_renderer(carver, info, layout.modules);
  carve_speaker_virtualizers(carver, info, rate, layout.modules);
  carve_output(carver, info, rate, layout.modules);
  if (has_classifier(info)) {
    layout.modules.classifier = carver.module(
        content_classifier_size(), [&](void* memory) { return start_classifier(memory, rate.base_rate); });
  }
  return layout;
}

}  // namespace
}  // namespace mivo

using namespace mivo;

// Checks the record through the same Setup as mivo_vr_init, so a size of 0 means that init would
// return null for it.
uint64_t mivo_vr_query_memory(const mivo_vr_init_info_s* info) {
  const Setup setup(*info);
  return setup.rate ? placed_size<mivo_vr_state_s>() + carved_size(carve_engine, setup) : 0;
}

uint64_t mivo_vr_query_scratch(const mivo_vr_init_info_s* info) {
  const Setup setup(*info);
  // The addition pays for the rounding in mivo_vr_process, which can skip up to 255 bytes at the
  // front: a block that starts 16 bytes past a multiple of 256 loses 240.
  return setup.rate ? frame_driver_scratch_size(setup.info, *setup.rate) + kScratchAlignment : 0;
}

mivo_vr_state_s* mivo_vr_init(const mivo_vr_init_info_s* info, void* persistent) {
  const Setup setup(*info);
  if (!setup.rate) return nullptr;
  const ScopedFloatMode float_mode;
  vec_init();

  auto* state = place<mivo_vr_state_s>(persistent);
  // Keeps the corrected copy and not the caller's record, so that later tests of the info agree
  // with what was carved.
  state->info = setup.info;
  state->rate = setup.rate;
  state_lock_init(&state->lock);

  // The modules follow directly behind the state in the same block, as the size query counts them.
  Carver carver(state + 1);
  const Layout layout = carve_engine(carver, setup);
  state->front_end = layout.front_end;
  state->modules = layout.modules;

  // Comes last, when the state has its rate, filterbanks and modules in place for the parameters
  // to act on.
  engine_init_parameters(state);
  return state;
}

// Process works on the histories without the lock, so only it may clear them.
void mivo_vr_reset(mivo_vr_state_s* state) { state->reset_requested.store(true, std::memory_order_relaxed); }

// Only raises a flag. The next mivo_vr_process call with at least one block clears the histories
// of all the modules, and the next block of channel input fades in.
void mivo_vr_restart(mivo_vr_state_s* state) {
  state->restart_requested.store(true, std::memory_order_relaxed);
}

// Frees no memory itself: the block given to mivo_vr_init stays the caller's. The lock is deleted
// last, and no other call on this state may be running or follow.
void mivo_vr_close(mivo_vr_state_s* state) {
  const modules_s& modules = state->modules;
  filterbanks_close(&state->front_end);
  if (modules.harmonic_bass) harmonic_bass_close(modules.harmonic_bass);
  if (modules.output_stage) output_stage_close(modules.output_stage);
  if (modules.speaker_output) speaker_output_close(modules.speaker_output);
  if (modules.classifier) content_classifier_close(modules.classifier);
  state_lock_delete(&state->lock);
}
