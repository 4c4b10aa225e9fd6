/*
 * Renders five left and right pairs of a bed through one source renderer each and adds a common
 * room signal to them. A single layout routine serves both to measure the memory and to fill it,
 * and initialisation ends in a reset, which is what creates the room's delay bank. Configuration
 * hands the same parameters to all the renderers, while the element functions prepare the
 * positions and modes that the renderers read. During a block each renderer works in place and
 * yields a send; the sends are summed, pass through the delay bank once and return to the pairs in
 * equal shares.
 */
#include "engine/spatial/speakers/advanced_virtualizer.h"

#include <array>

#include "engine/spatial/binaural/delay_bank.h"
#include "engine/spatial/binaural/source_renderer.h"

namespace mivo {
namespace {

// By their left channels.
constexpr std::array<uint32_t, kRenderedPairs> kPairs = {kLeft, kLeftSurround, kLeftBack, kLeftTopFront,
                                                         kLeftTopBack};

// 30 dB is a factor of about 31.6, so 32 brings the sends back to their level.
constexpr float kSendGain = 32;  // the renderers hand their sends over 30 dB down
// One fifth for each pair, so the shares add up to one whole room signal.
constexpr float kRoomShare = 1.0f / kPairs.size();

// Runs once to count bytes and once to place things, so both passes must carve the same pieces in
// the same order. The state is put together in a local and copied only if there is memory for it.
advanced_virtualizer_s* lay_out(Carver& carver, const renderer_tuning_pair_s& tuning) {
  auto* placed = carver.create<advanced_virtualizer_s>();
  advanced_virtualizer_s state{};
  state.tuning = tuning;
  for (source_renderer_s*& renderer : state.renderers) {
    renderer = carver.module(source_renderer_size(2),
                             [](void* memory) { return source_renderer_init(2, false, memory); });
  }
  // The size on the next line is computed from this configuration, so it has to be extracted
  // first.
  delay_bank_config_extract(tuning.delay_bank, &state.room_config);
  state.room_memory = carver.take_bytes(delay_bank_size(&state.room_config));
  if (placed) *placed = state;
  return placed;
}

// The delay bank works on `room` in place, which is why the ears and the input share one buffer.
struct Scratch {
  mivo_vr_band_buffer_s room;  // its two ears, then the sum of the sends
  mivo_vr_band_buffer_s send;
};
constexpr uint32_t kRoomInput = 2;

Scratch carve_scratch(Carver& carver) {
  return {band_buffer_carve(carver, kRoomInput + 1, kSlots, kBins),
          band_buffer_carve(carver, 1, kSlots, kBins)};
}

}  // namespace

size_t advanced_virtualizer_size(const renderer_tuning_pair_s& tuning) {
  return carved_size(lay_out, tuning);
}

size_t renderer_stage_scratch_size() {
  constexpr uint32_t kMostUpperBins = block_hybrid_bins(kMaxBlockLength) - kBins;
  // The renderers and the delay bank run one after the other in the same rest of the scratch, so
  // the larger need is enough.
  return carved_size(carve_scratch) +
         std::max(source_renderer_scratch_size(2, kMostUpperBins), delay_bank_scratch_size());
}

advanced_virtualizer_s* advanced_virtualizer_init(const renderer_tuning_pair_s& tuning, void* memory) {
  Carver carver(memory);
  advanced_virtualizer_s* virtualizer = lay_out(carver, tuning);
  // Not optional: until the reset has run, `room` points to no delay bank.
  advanced_virtualizer_reset(virtualizer);
  return virtualizer;
}

void advanced_virtualizer_reset(advanced_virtualizer_s* virtualizer) {
  for (source_renderer_s* renderer : virtualizer->renderers) source_renderer_reset(renderer);
  // Sets the bank up anew in the memory it already has, so a reset allocates nothing.
  virtualizer->room = delay_bank_init(&virtualizer->room_config, virtualizer->room_memory);
}

void advanced_virtualizer_configure(advanced_virtualizer_s* virtualizer, const rendering_config_s& config) {
  // In the renderer's Q15: the overall reach, that of panned elements, and the shares of modes 1 to 3.
  constexpr int32_t kReachPerCount = 64, kPannedReach = 8192;
  // The order of the shares differs from that in the configuration: 2, 0, 1. The defaults give 103
  // * 64 = 6592, then 8192, 2545, 16284 and 3349.
  const int32_t params[] = {config.count * kReachPerCount, kPannedReach, config.shares[2] / 2,
                            config.shares[0] / 2, config.shares[1] / 2};
  for (source_renderer_s* renderer : virtualizer->renderers) {
    source_renderer_set_enable(renderer, config.enable);
    source_renderer_set_params(renderer, params);
    source_renderer_invalidate(renderer, true);
  }
}

void element_position_set(uint32_t code, render_element_s* element) {
  constexpr int32_t kLeftTopFrontX = 6923, kRightTopFrontX = 25844;
  // Kept because the call below may overwrite the position, which a code outside the range must
  // leave as it was. Only the position is put back, not the other fields.
  const CubePosition before = element->position;
  render_element_from_channel_code(code, element);
  if (code == kCodeLeftTopFront) element->position.x = kLeftTopFrontX;
  if (code == kCodeRightTopFront) element->position.x = kRightTopFrontX;
  if (code < kCodeLeft || code > kCodeRightWide) element->position = before;
}

void element_positions_update(render_element_s* elements, uint32_t channels, bool has_heights,
                              const rendering_config_s& config) {
  std::array<uint32_t, kMaxBedChannels> codes = {kCodeLeft,          kCodeRight,       kCodeCentre,
                                                 kCodeLfe,           kCodeLeftSide,    kCodeRightSide,
                                                 kCodeLeftBack,      kCodeRightBack,   kCodeLeftTopFront,
                                                 kCodeRightTopFront, kCodeLeftTopBack, kCodeRightTopBack};
  // A mono bed's one channel stands in the centre but still takes the front mode, since modes go
  // by channel number.
  if (channels == 1) codes[kLeft] = kCodeCentre;
  // Eight channels with heights are a bed without back speakers, so the places of the back pair
  // hold the top middle pair.
  if (channels == 8 && has_heights) {
    codes[kLeftBack] = kCodeLeftTopMiddle;
    codes[kRightBack] = kCodeRightTopMiddle;
  }
  const std::array modes = {config.front_mode, config.front_mode, config.centre_mode, kPannedMode};

  for (uint32_t channel = 0; channel < channels; ++channel) {
    render_element_s& element = elements[channel];
    // Channels beyond the table keep their position, but still get the surround mode and count as
    // present.
    if (channel < codes.size()) element_position_set(codes[channel], &element);
    element.mode = channel < modes.size() ? modes[channel] : config.surround_mode;
    element.present = true;
  }
}

void renderer_stage(advanced_virtualizer_s* virtualizer, mivo_vr_band_frame_s& frame,
                    const render_element_s* elements, void* scratch) {
  Carver carver(scratch);
  auto [room, send] = carve_scratch(carver);
  // The sends are accumulated in this buffer, and scratch memory may hold anything.
  for (uint32_t channel = 0; channel < room.channels; ++channel) channel_zero(room, channel);

  for (size_t index = 0; index < kPairs.size(); ++index) {
    const uint32_t left = kPairs[index];
    const mivo_vr_band_buffer_s pair = band_buffer_view(frame.main, left, 2);
    // Without upper bands this view is only a filler, and the renderer gets null instead.
    const mivo_vr_band_buffer_s upper_pair = frame.upper ? band_buffer_view(*frame.upper, left, 2) : pair;
    const mivo_vr_band_buffer_s* upper = frame.upper ? &upper_pair : nullptr;
    // Input and output are the same views, so the pair is replaced by its rendering. All five
    // pairs are rendered whatever the bed's size, so the frame and `elements` must reach the right
    // top back channel.
    source_renderer_render(virtualizer->renderers[index], virtualizer->tuning.source_renderer, &pair, upper,
                           &send, &pair, upper, 2, elements + left, carver.rest(), 1);
    channel_add_scaled(room, kRoomInput, send, 0, kSendGain);
  }

  // Comes after all the pairs, when channel 2 holds the full sum of their sends; the ears are then
  // read from channels 0 and 1.
  delay_bank_process(virtualizer->room, virtualizer->tuning.delay_bank, &room, carver.rest());
  for (const uint32_t left : kPairs) {
    // kLeft and kRight serve both as the offset within a pair and as the ear of the room.
    for (const uint32_t side : {kLeft, kRight}) {
      channel_add_scaled(frame.main, left + side, room, side, kRoomShare);
      // A pair that was silent now carries room sound, so its mark has to go.
      frame.silent_mask &= ~channel_bit(left + side);
    }
  }
}

}  // namespace mivo
