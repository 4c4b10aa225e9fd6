// Widens a frame with the surround decoder when the output mode has room for more channels.
#pragma once

#include <cstdint>

#include "engine/core/chain/block.h"

namespace mivo {

struct upmix_switches_s {
  bool heights;  // the last pair of the result is a height pair
  bool dialog;   // the dialog enhancer is on
  bool top;      // a renderer follows that places a bed's own channels well: only heights are added
};

// The channels that a mode wants from the upmixer; 0 for none.
uint32_t upmix_target_channels(uint32_t mode, uint32_t input_channels);

// Null where there is no such configuration.
const upmix_config_s* upmix_table_select(uint32_t input_channels, uint32_t target, upmix_switches_s switches);

size_t upmix_scratch_size(const mivo_vr_rate_config_s& rate);

// Upmixes `frame` for the active mode, whatever the enable says; it needs room for ten channels.
// `virtualized`: a virtualizer or a renderer follows.
void upmix_frame(mivo_vr_state_s& state, mivo_vr_band_frame_s& frame, bool virtualized, void* scratch);

// For a block that is not upmixed, so that the next one that is starts afresh.
inline void upmix_skip(mivo_vr_state_s& state) { state.chain.upmix_config = nullptr; }

// Upmixes channel input, or the stereo bed that comes with objects. Where the frame driver has rendered
// the objects, it has called one of the two above itself.
void upmix_stage(block_s& block);

}  // namespace mivo
