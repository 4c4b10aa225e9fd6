// The room around the rendered sources, bin by bin and in steps of one slot. Early reflections are taps on
// a line of the four sends; the tail is a chain of all-passes feeding a network of four delays. Both meet
// in four room channels, which are filtered to the two ears.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/binaural/delay_line.h"

namespace mivo {

struct delay_bank_s;

// A bank runs with the tuning that its configuration was extracted from.
size_t delay_bank_size(const delay_bank_config_s* config);
size_t delay_bank_scratch_size();
delay_bank_s* delay_bank_init(const delay_bank_config_s* config, void* memory);

// The sends of the coming slot, cleared, for the senders to add to.
RoomGroup* delay_bank_input(delay_bank_s* bank);

// Takes that input, and adds the room's sound to one slot of each ear.
void delay_bank_process_slot(delay_bank_s* bank, const delay_bank_tuning_s* tuning, float* left, float* right,
                             void* scratch);

// A whole block: channels 2 to 5, as far as the buffer has them, are the sends, and the room is added to
// channels 0 and 1, which are all that remain. A single send switches the reflections off for good.
void delay_bank_process(delay_bank_s* bank, const delay_bank_tuning_s* tuning, mivo_vr_band_buffer_s* buffer,
                        void* scratch);

}  // namespace mivo
