/*
 * Turns one block of the objects' QMF bands into a frame of bins, by one of two routes steered by
 * the metadata queue. The bed route looks up the metadata, works out gains and mixes slot by slot,
 * and then splits the mixed bed into hybrid bins. The binaural route looks up once for the whole
 * block, splits the input channels one by one, and passes the bins with a render element per
 * channel to the renderer. Both read the channel states and the channel map of the object path,
 * and both advance the queue and the front end by a block, so a block must go through one route
 * and not both.
 */
#include "engine/core/objects/object_render.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/core/base/band_gains.h"
#include "engine/core/chain/extension_stages.h"
#include "engine/core/chain/renderer_path.h"
#include "engine/core/chain/upmix_stage.h"
#include "engine/core/mixing/lfe.h"
#include "engine/spatial/speakers/virtualizer.h"

namespace mivo {
namespace {

// Metadata that describes some other input places nothing.
bool describes_input(const mivo_vr_state_s& state) {
  // The count is what the last look_up_update left in the path, so the answer holds only after a
  // lookup, and on the way into the bed it can change from slot to slot.
  return state.modules.objects->element_count == state.call.input.channels;
}

bool map_is_bed(const mivo_vr_state_s& state) { return state.params.channel_map_mode.active == kMapAsBed; }

// The update that silenced these channels has come through the filterbank.
void finish_muting(object_path_s& path) {
  // Needs freshly decoded elements: a channel that is active again, or mapped, counts as sounding
  // and so keeps its state here.
  for (uint32_t channel = 0; channel < path.element_count; ++channel) {
    if (path.channel_states[channel] == kObjectMuting && !path.is_sounding(channel))
      path.channel_states[channel] = kObjectMuted;
  }
}

// On the way into the bed, the hybrid split's channels serve the bed's and then the extension's.
void split_extension_slot(mivo_vr_state_s& state, object_buffers_s& buffers, uint32_t slot) {
  const object_path_s& path = *state.modules.objects;
  for (uint32_t channel = 0; channel < state.call.input.channels; ++channel) {
    if (!path.is_mapped(channel)) continue;
    // Map entries count from one. With a bed of 8 channels, entry 2 becomes place 1 and takes
    // channel 9 of the split, clear of the bed's own channels.
    const uint32_t place = path.channel_map[channel] - 1u;
    // The channel is silenced only if the map belongs to the bed and the metadata does not
    // describe the input. The split runs even at gain 0, so this slot of the extension is still
    // written.
    const float gain = describes_input(state) || !map_is_bed(state) ? kFrontEndGain : 0;
    front_end_split(&state.front_end, bed_channels(state.info) + place, slot, buffers.qmf.data[channel][slot],
                    gain, buffers.extension.main.data[place][slot]);
  }
}

// Splitting after the mix takes one hybrid split per bed channel, however many objects sound.
void mix_bed_slot(mivo_vr_state_s& state, object_buffers_s& buffers, mivo_vr_float_matrix_s gains,
                  uint32_t slot) {
  const object_path_s& path = *state.modules.objects;
  mivo_vr_band_buffer_s mixed = buffers.qmf;
  mixed.data = buffers.mixed_channels;
  mixed.channels = 0;
  for (uint32_t channel = 0; describes_input(state) && channel < gains.rows; ++channel) {
    if (path.is_mapped(channel) || path.channel_states[channel] == kObjectMuted) continue;
    // Packs the gain rows in step with the channel pointers, so that row n still serves channel n
    // of the mix. The write index cannot overtake the read index. If channel 1 of 0 to 3 is
    // mapped, rows 0, 2 and 3 end up at 0, 1 and 2.
    gains.data[mixed.channels] = gains.data[channel];
    mixed.data[mixed.channels++] = buffers.qmf.data[channel];
  }
  object_mix_apply(mixed, slot, 0, gains, buffers.bed_qmf);

  for (uint32_t channel = 0; channel < buffers.bed_qmf.channels; ++channel) {
    // The mixed bed holds a single slot, hence the read at index 0, while the bins go to their own
    // slot of the frame.
    front_end_split(&state.front_end, channel, slot, buffers.bed_qmf.data[channel][0], kFrontEndGain,
                    buffers.frame.main.data[channel][slot]);
  }
}

// The only surround pair of a bed belongs at the back.
void move_lone_surrounds(std::span<object_element_s> elements) {
  const auto has = [&](uint32_t code) {
    return std::ranges::any_of(elements, [=](auto& e) { return e.is_channel() && e.channel_code == code; });
  };
  // Any back channel, or a missing side channel, leaves the bed as it is: 5.1 with side surrounds
  // is changed, 7.1 is not.
  if (has(kCodeLeftBack) || has(kCodeRightBack) || !has(kCodeLeftSide) || !has(kCodeRightSide)) return;
  for (object_element_s& element : elements) {
    if (element.channel_code == kCodeLeftSide) element.channel_code = kCodeLeftBack;
    if (element.channel_code == kCodeRightSide) element.channel_code = kCodeRightBack;
  }
}

// Gives each channel that sounds the next channel of the frame and a render element, or its place in the
// extension.
void split_elements(mivo_vr_state_s& state, object_buffers_s& buffers) {
  const object_path_s& path = *state.modules.objects;
  mivo_vr_band_buffer_s& main = buffers.frame.main;
  main.channels = 0;
  for (uint32_t channel = 0; channel < state.call.input.channels; ++channel) {
    if (path.channel_states[channel] == kObjectMuted) continue;
    // The next free channel of the frame. With channel 1 muted and channel 2 mapped, inputs 0 and
    // 3 land in frame channels 0 and 1.
    float** bins = path.is_mapped(channel) ? buffers.extension.main.data[path.channel_map[channel] - 1]
                                           : main.data[main.channels];
    for (uint32_t slot = 0; slot < kSlots; ++slot)
      front_end_split(&state.front_end, channel, slot, buffers.qmf.data[channel][slot], kFrontEndGain,
                      bins[slot]);

    // Without an element the count stays put, so the next unmapped channel writes over these bins.
    // The split above has still taken in the channel's samples.
    if (path.is_mapped(channel) || !describes_input(state)) continue;
    render_element_s* element = new (&buffers.render_elements[main.channels++]) render_element_s{};
    render_element_from_object(element, &path.elements[channel]);
  }
  // The slots of all channels count from the same position, so the front end moves on once, after
  // the last channel.
  front_end_advance(&state.front_end, kSlots);
}

// The mapped stereo pair is treated as channel input would be, and then rendered among the objects.
void append_stereo_bed(mivo_vr_state_s& state, object_buffers_s& buffers, void* scratch) {
  mivo_vr_band_frame_s& bed = buffers.extension;
  const bass_extraction_s& extraction = state.params.bass_extraction;
  if (extraction.enable.active) bass_extraction_stage(&bed, extraction.weights.data());
  // Here and in frame_bed_render, each block calls either upmix_frame or upmix_skip, and not both.
  if (state.params.surround_decoder_enable.active) {
    upmix_frame(state, bed, true, scratch);
  } else {
    upmix_skip(state);
  }

  mivo_vr_band_buffer_s& main = buffers.frame.main;
  // Must precede the loop, while the count still marks the first free element. After 5 objects, a
  // bed of 2 channels fills elements 5 and 6, and the copies then land in channels 5 and 6.
  frame_element_positions(buffers.render_elements + main.channels, bed.main.channels, bed.height_flag);
  for (uint32_t channel = 0; channel < bed.main.channels; ++channel)
    channel_copy(main, main.channels++, bed.main, channel);
}

// Evens out the tone that the canceller will give to all but the LFE.
void prepare_for_canceller(mivo_vr_state_s& state, const object_buffers_s& buffers) {
  const std::span elements(buffers.render_elements, buffers.frame.main.channels);
  // If no element is an LFE, the index equals the element count and so matches no channel.
  const auto lfe =
      static_cast<uint32_t>(std::ranges::find_if(elements, &render_element_s::lfe) - elements.begin());
  crosstalk_canceller_s* canceller = state.modules.virtualizer->canceller;
  crosstalk_canceller_configure(canceller, state.rate->base_rate,
                                state.params.virtualizer.front_angle.active);
  crosstalk_canceller_split(canceller, buffers.frame.main, nullptr, nullptr, lfe);
}

}  // namespace

// For offset 384 and length 64 the lookup is at sample 447. An update that starts at 400 gives a
// start of 16 and begins here; one from 300 gives -84 and was already running.
update_lookup_s look_up_update(object_path_s& path, uint32_t offset, uint32_t length) {
  const uint32_t last = offset + length - 1;
  const metadata_update_s update =
      metadata_queue_elements_at(path.queue, last, kMetadataWindow, &path.mix, path.elements);
  path.element_count = update.elements;
  std::optional<int32_t> start = metadata_queue_block_start(path.queue, last, kMetadataWindow);
  if (start) *start -= static_cast<int32_t>(offset);
  return {update.remaining_ramp, start};
}

void frame_object_render(mivo_vr_state_s& state, object_buffers_s& buffers, void* scratch) {
  object_path_s& path = *state.modules.objects;
  const uint32_t bed = bed_channels(state.info), extension = buffers.extension.main.channels;
  // Resets the splits of places that the last block did not have: going from 0 to 2 channels
  // resets both, from 2 to 2 none. A drop to 0 is remembered too, so a later return starts afresh.
  for (uint32_t place = std::exchange(path.extension_channels, extension); place < extension; ++place)
    front_end_split_reset(&state.front_end, bed + place);

  // The gains act ahead of the hybrid split, and so earlier than the metadata's timeline by its delay.
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    const update_lookup_s update = look_up_update(path, state.front_end.filterbank.hybrid_delay, kSlotLength);
    const mivo_vr_float_matrix_s gains = object_gain_update(
        path.renderer,
        {{path.elements, path.element_count}, path.mix, update.remaining_ramp, update.begins_here()}, 1,
        scratch);
    // Ahead of the mix, so that a channel whose muting update arrives in this slot is already left
    // out of it.
    if (update.begins_here()) finish_muting(path);
    metadata_queue_advance(path.queue, kSlotLength);

    split_extension_slot(state, buffers, slot);
    mix_bed_slot(state, buffers, gains, slot);
  }
  front_end_advance(&state.front_end, kSlots);
  buffers.frame.main.channels = bed;
  buffers.frame.height_flag = true;
}

void frame_bed_render(mivo_vr_state_s& state, object_buffers_s& buffers, void* scratch) {
  object_path_s& path = *state.modules.objects;
  const update_lookup_s update = look_up_update(path, 0, kBaseBlockLength);
  metadata_queue_advance(path.queue, kBaseBlockLength);
  element_ramp_s ramp = {.offset = update.start.value_or(0)};
  // The remaining ramp counts from the block's last sample, while the renderer's ramp runs from
  // its offset, so the samples between are added. With a block of 1024, a start at 200 and 300
  // left, the length is 300 + 823 = 1123. A negative start lengthens it likewise.
  if (update.remaining_ramp > 0)
    ramp.length = update.remaining_ramp + static_cast<uint32_t>(int32_t{kBaseBlockLength} - 1 - ramp.offset);

  // Has to come before split_elements, which copies the elements into render elements.
  move_lone_surrounds({path.elements, path.element_count});
  if (describes_input(state)) finish_muting(path);
  split_elements(state, buffers);

  if (map_is_bed(state) && buffers.extension.main.channels > 0 && describes_input(state)) {
    append_stereo_bed(state, buffers, scratch);
  } else {
    upmix_skip(state);
  }
  // In this mode the pair sounds through the frame alone, so the extension is emptied even when
  // nothing was appended.
  if (map_is_bed(state)) extension_clear(buffers.extension);

  renderer_claim(state);
  if (is_stereo_speakers_mode(state.params.output.active.mode)) prepare_for_canceller(state, buffers);
  renderer_run(state, buffers.frame, buffers.render_elements, buffers.frame.main.channels, ramp, scratch);
  frame_trim_gain(&buffers.frame.main, state.call.trim);
}

}  // namespace mivo
