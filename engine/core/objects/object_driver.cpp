/*
 * Drives a call of object input through the engine block by block. queue_call files the call's
 * metadata on a timeline delayed by the filterbank; each block then mutes and analyses its
 * channels, takes the settings that are due, renders objects or a bed, runs the chain and writes
 * PCM. Scratch is carved anew for each block, so whatever must outlast a block lives in the state:
 * queues, channel states and filter history.
 */
#include "engine/core/objects/object_driver.h"

#include <algorithm>
#include <span>

#include "engine/core/chain/chain.h"
#include "engine/core/chain/renderer_path.h"
#include "engine/core/frame_driver.h"
#include "engine/core/objects/object_render.h"
#include "engine/core/pcm.h"

namespace mivo {
namespace {

mivo_vr_band_frame_s carve_frame(Carver& carver, uint32_t channels) {
  mivo_vr_band_frame_s frame = {0, 0, band_buffer_carve(carver, channels, kSlots, kBinStride), nullptr};
  // Carved with kBinStride but processed with kBins, so the storage is laid out for the stride
  // while loops run over the bins in use.
  frame.main.bins = kBins;
  return frame;
}

object_buffers_s carve_object_buffers(Carver& carver, const mivo_vr_init_info_s& info) {
  const uint32_t elements = has_binaural_renderer(info) ? renderer_capacity(info) : kMaxBedChannels;
  return {
      .staging = float_matrix_carve(carver, kMaxOutputChannels, kBaseBlockLength),
      .qmf = band_buffer_carve(carver, info.max_objects, kSlots, kBaseQmfBands),
      .frame = carve_frame(carver, elements),
      .extension = carve_frame(carver, kMaxBedChannels),
      .bed_qmf = band_buffer_carve(carver, bed_channels(info), 1, kBaseQmfBands),
      .mixed_channels = carver.take<float**>(info.max_objects),
      .render_elements = carver.take<render_element_s>(elements),
  };
}

// The samples by which the analysed bands trail the input. Queueing and look-up both use it, which
// keeps metadata in line with the audio it belongs to.
uint32_t timeline_lag(const mivo_vr_state_s& state) {
  return state.front_end.filterbank.analysis_delay + state.front_end.filterbank.hybrid_delay;
}

void queue_call(mivo_vr_state_s& state) {
  const call_s& call = state.call;
  object_path_s& path = *state.modules.objects;
  const uint32_t start = timeline_lag(state) + call.metadata_offset;
  metadata_queue_push(path.queue, call.object_metadata, start);

  drc_metadata_queue_s& settings = path.settings;
  settings.call_length = call.blocks * kBaseBlockLength;
  // The position of the call's last sample, as the queues expect: two blocks at offset 0 end at
  // lag + 2 * kBaseBlockLength - 1.
  const uint32_t end = start + settings.call_length - 1;
  if (call.has_drc_metadata) settings.drc.push(call.drc_metadata, end);
  // Pushed on every call, unlike the DRC record, which is queued only when the call brings one.
  settings.trim.push(call.trim, end);
}

// Replaces the call's trim and DRC record by those of the audio in this block. The very first record need
// not wait: there is no earlier audio that it could be wrong for.
void take_due_settings(mivo_vr_state_s& state) {
  object_path_s& path = *state.modules.objects;
  drc_metadata_queue_s& settings = path.settings;
  const int32_t* trim = settings.trim.due(settings.call_length);
  state.call.trim = trim ? *trim : 0;

  const mivo_vr_drc_metadata_s* drc = settings.drc.due(settings.call_length);
  if (drc) state.call.drc_metadata = *drc;
  path.has_taken_drc |= drc != nullptr;
  // Until a first record has been taken, the call's own flag and record stand. From then on the
  // queue alone decides, and a block with nothing due has no DRC metadata.
  if (path.has_taken_drc) state.call.has_drc_metadata = drc != nullptr;
  // Comes last, because trim and drc point into the queue entries that this shifts. Positions then
  // count from the start of the next block.
  drc_metadata_queue_advance(&settings, kBaseBlockLength);
}

// A bed has no way to mute one of its channels; as objects they have.
void drop_map_with_inactive_element(mivo_vr_state_s& state) {
  const object_path_s& path = *state.modules.objects;
  if (state.params.channel_map_mode.active != kMapAsBed) return;
  for (uint32_t channel = 0; channel < state.call.input.channels; ++channel) {
    if (path.is_mapped(channel) && path.is_inactive(channel)) return channel_map_drop(state);
  }
}

// Zeroes the samples for which a channel is off, given an update at sample `point`.
void apply_update(object_channel_state_e& channel_state, bool sounds, std::span<float> samples,
                  size_t point) {
  // An update at sample 100 that wakes a channel clears samples 0 to 99; one that stops a playing
  // channel keeps those and clears the rest. A channel that plays on is left untouched.
  if (channel_state != kObjectPlaying) std::ranges::fill(samples.first(point), 0.0f);
  if (!sounds) std::ranges::fill(samples.subspan(point), 0.0f);
  // Not kObjectMuted yet: that state skips the analysis, which still has to be fed this block.
  channel_state = sounds ? kObjectPlaying : kObjectMuting;
}

void frame_object_input(mivo_vr_state_s& state, uint32_t first_frame, object_buffers_s& buffers,
                        void* scratch) {
  object_path_s& path = *state.modules.objects;
  const update_lookup_s update = look_up_update(path, timeline_lag(state), kBaseBlockLength);
  drop_map_with_inactive_element(state);

  // One staging row serves all channels in turn, as each is analysed into buffers.qmf before the
  // next is read.
  const std::span samples(buffers.staging.data[0], kBaseBlockLength);
  for (uint32_t channel = 0; channel < state.call.input.channels; ++channel) {
    const bool is_updated = update.begins_here() && channel < path.element_count;
    object_channel_state_e channel_state = path.channel_states[channel];
    if (channel_state == kObjectMuted) {
      // A channel map needs no update to wake a channel.
      if (!path.is_mapped(channel) && !(is_updated && path.is_sounding(channel))) continue;
      // No input was analysed while the channel was muted, so its history belongs to older audio.
      channel_history_reset(&state, channel);
    }

    pcm_read_channel(state.call.input, channel, first_frame, kBaseBlockLength, samples.data());
    if (state.fading_in) input_fade_in(samples.data(), kBaseBlockLength);
    if (is_updated) {
      apply_update(channel_state, path.is_sounding(channel), samples, static_cast<size_t>(*update.start));
      path.channel_states[channel] = channel_state;
    }
    front_end_analyse(&state.front_end, channel, samples.data(), &buffers.qmf, scratch);
  }
  // Cleared after the loop, so that the fade reaches every channel read in this block and not just
  // the first.
  state.fading_in = false;
}

mivo_vr_content_steering_s frame_object_block(mivo_vr_state_s& state, object_buffers_s& buffers,
                                              void* scratch) {
  // The call's trim and DRC record must be those of this block before rendering and the chain run.
  take_due_settings(state);
  buffers.extension.main.channels = state.call.channel_map_count;
  if (state.frame_path == kFramePathObjectsToEars) {
    frame_bed_render(state, buffers, scratch);
  } else {
    frame_object_render(state, buffers, scratch);
  }
  return engine_process_block(&state, &buffers.staging, &buffers.frame, &buffers.extension, scratch);
}

mivo_vr_content_steering_s frame_object_path(mivo_vr_state_s& state, const mivo_vr_pcm_buffer_s* output,
                                             uint32_t first_frame, void* scratch) {
  Carver carver(scratch);
  object_buffers_s buffers = carve_object_buffers(carver, state.info);
  // The input stage and the block stage get the same remaining scratch one after the other, so
  // neither may leave anything there for the other; results pass through buffers.
  frame_object_input(state, first_frame, buffers, carver.rest());
  const mivo_vr_content_steering_s steering = frame_object_block(state, buffers, carver.rest());
  pcm_from_float(&buffers.staging, output, first_frame);
  return steering;
}

}  // namespace

size_t object_driver_scratch_size(const mivo_vr_init_info_s& info, const mivo_vr_rate_config_s& rate) {
  // Front end, renderer and chain never need their scratch at once, so the largest share is enough
  // on top of the buffers.
  if (!has_object_path(info, rate)) return 0;
  // The chain's share covers the upmixer and the binaural renderer.
  return carved_size(carve_object_buffers, info) +
         std::max({front_end_scratch_size(kBaseBlockLength),
                   object_renderer_scratch_size(object_renderer_config(info)),
                   chain_scratch_size(info, rate)});
}

mivo_vr_content_steering_s process_object_path(mivo_vr_state_s* state, const mivo_vr_pcm_buffer_s* output,
                                               void* scratch) {
  // Once per call and before the first block, since the queued positions count from that block's
  // start and each block ages them.
  queue_call(*state);
  mivo_vr_content_steering_s steering{};
  for (uint32_t block = 0; block < state->call.blocks; ++block)
    steering = frame_object_path(*state, output, block * kBaseBlockLength, scratch);
  // The steering of the last block, or a zeroed one if the call has no blocks.
  return steering;
}

}  // namespace mivo
