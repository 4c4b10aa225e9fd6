/*
 * Turns a block of source channels into two ears, slot by slot and in the same buffers. A tuning,
 * parameter or reset call marks the renderer dirty, and the next block then invalidates the
 * sources and builds the room anew. In each slot the source renderer mixes the direct sound in
 * scratch memory and feeds the bank's sends, the mix is stored to the ears, and the bank adds the
 * room on top. Gains follow the element positions once every kSlots slots.
 */
#include "engine/spatial/binaural/binaural_renderer.h"

#include <algorithm>

#include "engine/core/base/memory.h"
#include "engine/spatial/binaural/delay_bank.h"
#include "engine/spatial/binaural/source_renderer.h"

namespace mivo {

struct binaural_renderer_s {
  renderer_tuning_pair_s tuning;
  source_renderer_s* sources;
  delay_bank_config_s config;
  // Kept apart from `room`, since the bank is built again in these same bytes after each change
  // and `room` may be null.
  void* room_memory;
  delay_bank_s* room;  // null when the tuning has none
  bool dirty = true;   // the next block sets both up
};

namespace {

struct Ramp {
  int64_t offset;
  int64_t length;
};

binaural_renderer_s* carve_renderer(Carver& carver, uint32_t capacity, const delay_bank_config_s& config) {
  auto* renderer = carver.create<binaural_renderer_s>();
  // Taken whether or not `renderer` is null, because carved_size runs this same function to find
  // the size.
  void* sources = carver.take_bytes(source_renderer_size(capacity));
  void* room = carver.take_bytes(delay_bank_size(&config));
  // `dirty` is not listed and so keeps its default of true.
  if (renderer) *renderer = {{}, source_renderer_init(capacity, false, sources), config, room, nullptr};
  return renderer;
}

// The share of the remaining way that an element covers in the block that starts at sample `start`.
float position_factor(Ramp ramp, int64_t start) {
  constexpr int64_t kBlock = kBaseBlockLength;
  const int64_t end = ramp.offset + ramp.length, until_start = ramp.offset - start;
  if (ramp.length == 0 || start >= end || until_start >= start + kBlock) return 1;
  const int64_t remaining = end + kBlock / 2;
  if (remaining > kBlock) return kBlock / static_cast<float>(remaining);
  return until_start >= 0 ? 0 : 1;
}

// Renders one slot, in place.
void binaural_renderer_render(binaural_renderer_s& renderer, const SlotView& view, void* scratch) {
  const auto [room_tuning, head_tuning] = renderer.tuning;
  const bool runs_room = source_renderer_delay_gate(renderer.sources, head_tuning, renderer.room != nullptr);
  std::span<RoomGroup> sends;
  if (runs_room) sends = {delay_bank_input(renderer.room), bin_groups(renderer.config.bins)};

  auto& mix = scratch_as<EarMix>(scratch);
  source_renderer_render_slot(renderer.sources, head_tuning, view, sends, mix);
  // Must come before the bank runs, which reuses this scratch memory and adds to the ears stored
  // here.
  ear_mix_store(mix, view);

  float** const* ears = view.main->data;
  // The room is added to `main` alone. When `runs_room` is false the bank's lines do not move on
  // either.
  if (runs_room)
    delay_bank_process_slot(renderer.room, room_tuning, ears[kLeft][view.slot], ears[kRight][view.slot],
                            scratch);
}

}  // namespace

size_t binaural_renderer_size(uint32_t capacity, const delay_bank_config_s* config) {
  return carved_size(carve_renderer, capacity, *config);
}

size_t binaural_renderer_scratch_size(uint32_t, uint32_t) {
  // The larger of the two, not the sum: the mix is finished with before the bank starts.
  return std::max(placed_size<EarMix>(), delay_bank_scratch_size());
}

binaural_renderer_s* binaural_renderer_init(uint32_t capacity, const delay_bank_config_s* config,
                                            void* memory) {
  Carver carver(memory);
  return carve_renderer(carver, capacity, *config);
}

void binaural_renderer_set_tuning(binaural_renderer_s* renderer, const renderer_tuning_pair_s* tuning) {
  // Copies the pair but not the room record it points to, which has to stay valid while blocks are
  // rendered.
  renderer->tuning = *tuning;
  renderer->dirty = true;
}

const delay_bank_tuning_s* binaural_renderer_builtin_tuning() {
  static constexpr delay_bank_tuning_s kNoRoom{};
  return &kNoRoom;
}

void binaural_renderer_reset(binaural_renderer_s* renderer) {
  source_renderer_reset(renderer->sources);
  renderer->dirty = true;
}

void binaural_renderer_set_params(binaural_renderer_s* renderer, const int32_t params[5]) {
  source_renderer_set_params(renderer->sources, params);
  renderer->dirty = true;
}

void binaural_renderer_process(binaural_renderer_s* renderer, mivo_vr_band_buffer_s* main,
                               mivo_vr_band_buffer_s* upper, uint32_t count, int32_t ramp_offset,
                               uint32_t ramp_length, const render_element_s* elements,
                               const int32_t* rotation, void* scratch) {
  const auto [room_tuning, head_tuning] = renderer->tuning;
  if (renderer->dirty) {
    source_renderer_invalidate(renderer->sources, true);
    renderer->room =
        room_tuning->bins != 0 ? delay_bank_init(&renderer->config, renderer->room_memory) : nullptr;
    renderer->dirty = false;
  }
  // Elements that start afresh have no position to glide from.
  const bool is_fresh =
      source_renderer_begin_block(renderer->sources, head_tuning, count <= main->channels ? count : 0);
  // A length of 0 makes position_factor return 1, a jump straight to the new position.
  const Ramp ramp = {ramp_offset, is_fresh ? 0 : ramp_length};

  for (uint32_t slot = 0; slot < main->slots; ++slot) {
    if (slot % kSlots == 0) {
      const float factor = position_factor(ramp, slot * kSlotLength);
      source_renderer_update_gains(renderer->sources, head_tuning, {elements, rotation, 1, factor});
    }
    binaural_renderer_render(*renderer, {main, upper, slot}, scratch);
  }
  // Left until the last slot is done, as each slot's view passes on this buffer with its sources
  // still to be read.
  main->channels = kEars;
  if (upper) upper->channels = kEars;
}

}  // namespace mivo
