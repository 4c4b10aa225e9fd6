// Places a set of elements around the listener and mixes them to two ears and to the room's four sends.
// Gains are brought up to date once per block, and only for the elements that changed; every slot applies
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/binaural/delay_line.h"
#include "engine/spatial/binaural/render_element.h"
#include "engine/spatial/binaural/source_model.h"

namespace mivo {

struct source_renderer_s;

size_t source_renderer_size(uint32_t capacity);
size_t source_renderer_scratch_size(uint32_t capacity, uint32_t upper_bins);

// With `send_normalisation_off` the direct sound keeps its level however much goes to the room.
source_renderer_s* source_renderer_init(uint32_t capacity, bool send_normalisation_off, void* memory);

// Forgets the elements and the head's rotation.
void source_renderer_reset(source_renderer_s* renderer);

// ---- Settings ----

// Whether the room is gated (see `gates_room` of the tuning); negative leaves it to the tuning.
void source_renderer_set_enable(source_renderer_s* renderer, int32_t gates_room);

// Five Q15 values that replace the tuning's room scales: an overall reach, the reach of panned elements, and
// the shares of the overall reach for modes 1 to 3. Null returns to the tuning's.
void source_renderer_set_params(source_renderer_s* renderer, const int32_t params[5]);

// With `pending`, the next block starts all elements afresh.
void source_renderer_invalidate(source_renderer_s* renderer, bool pending);

// ---- A whole block ----

// Renders the first `count` channels of `input`, none if it has fewer, to channels 0 and 1 of `output`, which
// may be the same buffer. `sends` gets the omni send, or all four if it has four channels, 30 dB down. The
// upper buffers are both null or both given. `lfe_gain` scales the LFE elements. No channel count changes.
void source_renderer_render(source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                            const mivo_vr_band_buffer_s* input, const mivo_vr_band_buffer_s* upper_input,
                            const mivo_vr_band_buffer_s* sends, const mivo_vr_band_buffer_s* output,
                            const mivo_vr_band_buffer_s* upper_output, uint32_t count,
                            const render_element_s* elements, void* scratch, float lfe_gain);

// ---- The steps of a block, for an owner that runs the room between slots ----

// Starts `count` elements, at most the capacity, afresh.
void source_renderer_set_count(source_renderer_s* renderer, uint32_t count);

// Does so when the count has changed or an update is pending, and tells whether it did.
bool source_renderer_begin_block(source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                                 uint32_t count);

struct gain_update_s {
  const render_element_s* elements;  // one per element in use; null: as they were
  const int32_t* rotation;           // 3 x 3 by rows, Q14; null: as it was
  float lfe_gain = 1;
  float position_factor = 1;  // how much of the way to its new position and gain each element goes
};
void source_renderer_update_gains(source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                                  const gain_update_s& update);

// Once per slot: whether a room that is there (`has_room`) should run.
bool source_renderer_delay_gate(source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                                bool has_room);

// One slot of both ears.
struct EarMix {
  static constexpr uint32_t kUpperGroups = bin_groups(block_hybrid_bins(kMaxBlockLength) - kBins);

  PerEar<SplitSlot> main;
  PerEar<std::array<Complex4, kUpperGroups>> upper;
};

// One slot of a main buffer and, if not null, of its upper buffer.
struct SlotView {
  const mivo_vr_band_buffer_s* main;
  const mivo_vr_band_buffer_s* upper;
  uint32_t slot;
};

// Fills `mix` and adds to `sends`, which is empty while the room rests.
void source_renderer_render_slot(const source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                                 const SlotView& input, std::span<RoomGroup> sends, EarMix& mix);

// Writes channels 0 and 1.
void ear_mix_store(const EarMix& mix, const SlotView& output);

}  // namespace mivo
