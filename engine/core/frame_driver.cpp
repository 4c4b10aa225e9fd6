/*
 * Runs one call's audio from the caller's sample format through QMF analysis, the hybrid split and
 * the processing chain, and back into the caller's format. mivo_vr_process first serves a pending
 * reset, then selects the path for channels or for objects, and then runs that path on the aligned
 * scratch. Both steps may clear histories, so they come before any block is analysed. The channel
 * path carves the same scratch anew for each block, so nothing in it outlives a block; what must
 * last lies in the state's front end and modules.
 */
#include "engine/core/frame_driver.h"

#include <algorithm>
#include <utility>

#include "engine/core/chain/advanced_path.h"
#include "engine/core/chain/chain.h"
#include "engine/core/configuration.h"
#include "engine/core/objects/object_driver.h"
#include "engine/core/objects/object_state.h"
#include "engine/core/output/output_stage.h"
#include "engine/core/output/speaker_output.h"
#include "engine/core/pcm.h"
#include "engine/dynamics/dialog_enhancer/dialog_enhancer.h"
#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"
#include "engine/spatial/harmonic_bass/harmonic_bass.h"
#include "engine/spatial/speakers/virtualizer.h"
#include "engine/spatial/surround_decoder/surround_decoder.h"

namespace mivo {
namespace {

// The scratch records of one block of channel input.
struct ChannelBuffers {
  mivo_vr_float_matrix_s staging;  // the output samples; until then, the first row takes each input channel's
  mivo_vr_band_buffer_s qmf;
  mivo_vr_band_buffer_s main;
  mivo_vr_band_buffer_s upper;  // no storage up to 48 kHz
};

// frame_driver_scratch_size runs this same function through carved_size, so the size told to the
// caller and the real layout cannot drift apart.
ChannelBuffers carve_channel_buffers(Carver& carver, uint32_t block_length) {
  const uint32_t upper_bins = block_hybrid_bins(block_length) - kBins;
  return {
      .staging = float_matrix_carve(carver, kMaxOutputChannels, block_length),
      .qmf = band_buffer_carve(carver, kMaxBedChannels, kSlots, block_qmf_bands(block_length)),
      .main = band_buffer_carve(carver, kMaxBedChannels, kSlots, block_bin_stride(block_length)),
      .upper = band_buffer_carve(carver, upper_bins > 0 ? kMaxBedChannels : 0, kSlots, upper_bins),
  };
}

// Each slot's whole spectrum goes into a row of main first, whose stride has room for all of the
// block's bins. The bins from kBins on are then copied to upper, if the block has any. They begin
// at float 2 * kBins because a bin is a complex pair.
void frame_hybrid_analysis(mivo_vr_state_s* state, const mivo_vr_band_buffer_s* qmf,
                           mivo_vr_band_frame_s* frame) {
  // Ten channels always set the flag. Eight can mean a layout with or without heights, so there
  // the parameters decide.
  frame->height_flag = qmf->channels == 10 || (qmf->channels == 8 && state->params.height_layout.active);
  for_each_buffer(*frame, [&](auto& buffer) { buffer.channels = qmf->channels; });
  for (uint32_t channel = 0; channel < qmf->channels; ++channel) {
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
      float* bins = frame->main.data[channel][slot];
      front_end_split(&state->front_end, channel, slot, qmf->data[channel][slot], kFrontEndGain, bins);
      if (frame->upper) cvec_copy(frame->upper->data[channel][slot], bins + 2 * kBins, frame->upper->bins);
    }
  }
  // All channels share one ring position, so it moves once, after the last channel. Moved inside
  // the loop, it would point later channels at the wrong slots.
  front_end_advance(&state->front_end, kSlots);
  // From here on main shows only its first kBins bins; the rest of each row was room for the
  // split's output.
  frame->main.bins = kBins;
}

mivo_vr_content_steering_s frame_channel_path(mivo_vr_state_s* state, const mivo_vr_pcm_buffer_s* output,
                                              uint32_t first_frame, void* scratch) {
  const mivo_vr_pcm_buffer_s& input = state->call.input;
  const uint32_t block_length = state->rate->block_length;
  Carver carver(scratch);
  ChannelBuffers buffers = carve_channel_buffers(carver, block_length);

  buffers.qmf.channels = input.channels;
  for (uint32_t channel = 0; channel < input.channels; ++channel) {
    // One row serves all the channels, since the analysis is done with the samples before the next
    // channel is read.
    float* samples = buffers.staging.data[0];
    pcm_read_channel(input, channel, first_frame, block_length, samples);
    if (state->fading_in) input_fade_in(samples, block_length);
    front_end_analyse(&state->front_end, channel, samples, &buffers.qmf, carver.rest());
  }

  // Cleared after the loop and not within it, so that each channel of the block gets the same
  // fade.
  state->fading_in = false;

  mivo_vr_band_frame_s frame = {0, 0, buffers.main, buffers.upper.bins > 0 ? &buffers.upper : nullptr};
  frame_hybrid_analysis(state, &buffers.qmf, &frame);

  mivo_vr_band_frame_s no_extension{};
  const auto steering = engine_process_block(state, &buffers.staging, &frame, &no_extension, carver.rest());
  pcm_from_float(&buffers.staging, output, first_frame);
  return steering;
}

mivo_vr_content_steering_s process_channel_path(mivo_vr_state_s* state, const mivo_vr_pcm_buffer_s* output,
                                                void* scratch) {
  mivo_vr_content_steering_s steering{};
  for (uint32_t block = 0; block < state->call.blocks; ++block) {
    // Each block overwrites the steering of the one before, so the caller gets that of the last
    // block. With a block length of 1024, block 2 starts at frame 2048 of both input and output.
    steering = frame_channel_path(state, output, block * state->rate->block_length, scratch);
  }
  return steering;
}

// Every module that keeps audio, or levels learnt from it, from one block to the next.
void all_histories_reset(mivo_vr_state_s* state) {
  channel_histories_reset(state);
  modules_s& modules = state->modules;
  chain_memory_s& chain = state->chain;
  surround_decoder_reset(modules.surround_decoder);
  chain.leveler.groups = 0;    // the leveler begins anew with the next block
  chain.renderer_use.reset();  // and so does the binaural renderer with its room
  if (modules.dialog_enhancer) dialog_enhancer_reset(modules.dialog_enhancer);
  if (modules.virtualizer)
    virtualizer_init(modules.virtualizer, state->rate->listening_area, state->rate->base_rate);
  if (has_advanced_virtualizer(state->info)) reset_advanced_virtualizer(modules);
  if (modules.harmonic_bass) harmonic_bass_reset(modules.harmonic_bass);
  if (modules.output_stage) output_stage_restart(modules.output_stage);
  if (modules.speaker_output) speaker_output_restart(modules.speaker_output);
  state->fading_in = true;
}

// A request that arrives between the load and the store is served by this same clearing.
void serve_reset_request(mivo_vr_state_s* state) {
  // A restart includes all that a plain reset does, so it withdraws a pending reset too. Left
  // standing, that request would clear the histories again in the next call, in the middle of
  // playing audio and without a fade.
  if (state->restart_requested.load(std::memory_order_relaxed)) {
    // The flag falls before the clearing starts. A request made during the clearing raises it
    // again and is served by the next call; lowered afterwards, it would be lost.
    state->restart_requested.store(false, std::memory_order_relaxed);
    state->reset_requested.store(false, std::memory_order_relaxed);
    return all_histories_reset(state);
  }
  if (!state->reset_requested.load(std::memory_order_relaxed)) return;
  state->reset_requested.store(false, std::memory_order_relaxed);
  // A plain reset clears the filterbanks and the objects' channel states. The other modules keep
  // what they have learnt, and no fade follows.
  channel_histories_reset(state);
}

void frame_path_select(mivo_vr_state_s* state) {
  const frame_path_e path = !state->call.object_metadata                         ? kFramePathChannels
                            : is_renderer_mode(state->params.output.active.mode) ? kFramePathObjectsToEars
                                                                                 : kFramePathObjectsToBed;
  // The exchange stores the new path whatever follows, so a change is acted on once, in the first
  // call that brings it.
  if (std::exchange(state->frame_path, path) == path || path == kFramePathChannels) return;

  // The hybrid split's channels mean other signals on each path.
  channel_histories_reset(state);
  object_renderer_restart(state->modules.objects->renderer);
}

}  // namespace

size_t frame_driver_scratch_size(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate) {
  // The analysis and the chain borrow the same rest of the scratch one after the other, so the
  // larger need counts and not the sum. The same holds below for the channel and object paths, of
  // which a call runs one.
  const size_t for_channels =
      carved_size(carve_channel_buffers, rate.block_length) +
      std::max(front_end_scratch_size(rate.block_length), chain_scratch_size(info, rate));
  return std::max(for_channels, object_driver_scratch_size(info, rate));
}

// With objects mixed into a bed this clears only the channel's QMF analysis; on the other paths
// its hybrid split and its ring rows are cleared as well.
void channel_history_reset(mivo_vr_state_s* state, uint32_t channel) {
  // Where objects are mixed before the split, it belongs to the bed, which plays on.
  const bool owns_split = state->frame_path != kFramePathObjectsToBed;
  (owns_split ? filterbanks_channel_reset : front_end_analysis_reset)(&state->front_end, channel);
  if (object_path_s* objects = state->modules.objects) objects->channel_states[channel] = kObjectPlaying;
}

// 6x^5 - 15x^4 + 10x^3 at the middle of each sample: its first two derivatives are 0 at both ends.
void input_fade_in(float* samples, uint32_t length) {
  // Taking the middle of each sample keeps x strictly between 0 and 1 and the curve symmetrical. A
  // length of 4 gives x = 0.125, 0.375, 0.625 and 0.875, and gains of about 0.016, 0.275, 0.725
  // and 0.984.
  const float step = 1.0f / static_cast<float>(length);
  for (uint32_t i = 0; i < length; ++i) {
    const float x = (static_cast<float>(i) + 0.5f) * step;
    samples[i] *= x * x * x * (10.0f + x * (6.0f * x - 15.0f));
  }
}

void channel_histories_reset(mivo_vr_state_s* state) {
  filterbanks_reset(&state->front_end);
  if (object_path_s* objects = state->modules.objects) objects->channel_states.fill(kObjectPlaying);
}

}  // namespace mivo

mivo_vr_content_steering_s mivo_vr_process(mivo_vr_state_s* state, const mivo_vr_pcm_buffer_s* output,
                                           void* scratch) {
  using namespace mivo;
  // A call without blocks returns empty steering and leaves reset requests pending for a later
  // call.
  if (state->call.blocks == 0) return {};
  // Holds until the function returns, so it covers the resets as well as the processing.
  const ScopedFloatMode float_mode;
  serve_reset_request(state);
  frame_path_select(state);
  const auto process = state->frame_path == kFramePathChannels ? process_channel_path : process_object_path;
  return process(state, output, align_up(scratch, kScratchAlignment));
}
