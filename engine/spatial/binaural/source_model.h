// How one source sounds at the two ears, from where it is. These functions keep no state.
#pragma once

#include <array>
#include <cstdint>

#include "engine/primitives/complex.h"
#include "engine/spatial/binaural/render_element.h"
#include "engine/spatial/tuning/tuning_records.h"

namespace mivo {

using SplitSlot = std::array<Complex4, kBinGroups>;

template <typename T>
using PerEar = std::array<T, kEars>;

using Vector3 = std::array<float, 3>;  // to the front, to the left, up

// What a source's signal is multiplied by.
struct SourceGains {
  PerEar<SplitSlot> filters;
  PerEar<Complex> upper;  // for all bins above the first 77
  std::array<float, kRoomChannels> sends;
};

// A source as the models see it, in the units of its room scale.
struct SourcePlace {
  const RoomScale& scale;
  Vector3 direction;  // of length 1
  float distance;
  float ear_distance;    // the same, but never less than the reference distance
  float directionality;  // falls from 1 at the reference distance to 0 at the listener
};

struct InterauralDelay {
  float samples;
  uint32_t far_ear;
};

// With `warps`, the cube's faces land on a sphere, so that all channels of a bed are equally far.
Vector3 source_renderer_map_position(CubePosition position, const RoomScale& scale, bool warps);
SourcePlace source_place(Vector3 position, const RoomScale& scale);

BasisVector direction_basis(Vector3 direction);

InterauralDelay source_renderer_delay_model(const source_renderer_tuning_s& tuning, const SourcePlace& place);

// The level of each ear that its distance from the source gives; their powers add up to 1.
PerEar<float> source_renderer_level_model(const source_renderer_tuning_s& tuning, const SourcePlace& place);

// The far ear's phasors over the groups that cover the tuning's phase bins.
void source_renderer_phase_table(const source_renderer_tuning_s& tuning, float delay_samples,
                                 SplitSlot& phasors);

// Sine and cosine panning, the same in all bins.
void pan_plainly(SourceGains& gains, float pan, float gain);
// The same with the leakage of a real head, which falls as the interaural delay grows against the period.
void pan_with_leakage(SourceGains& gains, float pan, float gain, float delay_seconds, uint32_t rate);

// `send` is the room's share relative to `gain`.
void filter_through_head(SourceGains& gains, const source_renderer_tuning_s& tuning, const SourcePlace& place,
                         float gain, float send);

// The scale that puts the position cube at a given `reach` within the room.
RoomScale room_scale_fit(const RoomShape& room, float reach, bool panned);

}  // namespace mivo
