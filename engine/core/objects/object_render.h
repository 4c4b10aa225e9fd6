// The two ways from the objects' QMF bands to a frame for the chain. Each leads the mapped channels into the
// extension frame, and moves the metadata queue on by a block.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/objects/object_state.h"
#include "engine/spatial/binaural/render_element.h"

namespace mivo {

// The scratch records of one block of object input.
struct object_buffers_s {
  mivo_vr_float_matrix_s staging;  // the output samples; until then, the first row takes each input channel's
  mivo_vr_band_buffer_s qmf;       // per input channel; those of muted ones hold nothing
  mivo_vr_band_frame_s frame, extension;

  mivo_vr_band_buffer_s bed_qmf;      // one slot of the mix
  float*** mixed_channels;            // the channels of `qmf` that enter it
  render_element_s* render_elements;  // one per channel of `frame`
};

// The update that is in force at the last of `length` samples from `offset`, now decoded into the path's
// elements.
struct update_lookup_s {
  uint32_t remaining_ramp;
  std::optional<int32_t> start;  // from `offset`

  bool begins_here() const { return start && *start >= 0; }
};
update_lookup_s look_up_update(object_path_s& path, uint32_t offset, uint32_t length);

// Into the bed of 5.1.2 or 7.1.4, with new gains in every slot.
void frame_object_render(mivo_vr_state_s& state, object_buffers_s& buffers, void* scratch);

// Through the binaural renderer into two ears, with new positions in every block.
void frame_bed_render(mivo_vr_state_s& state, object_buffers_s& buffers, void* scratch);

}  // namespace mivo
