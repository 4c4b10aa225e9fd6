// The source renderer's state, for its own files only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/spatial/binaural/source_rate_tables.h"
#include "engine/spatial/binaural/source_renderer.h"

namespace mivo {

using HeadRotation = std::array<int32_t, 9>;
inline constexpr int32_t kRotationOne = 1 << 14;
inline constexpr HeadRotation kNoRotation = {kRotationOne, 0, 0, 0, kRotationOne, 0, 0, 0, kRotationOne};

struct Source {
  SourceGains gains;
  render_element_s element;  // as last rendered, which during a ramp is on the way to the one given
  float lfe_gain;
  bool has_gains;  // false until its first update

  bool is_filtered() const { return !element.lfe && element.mode != kPannedMode; }
};

struct RenderingParams {
  float reach;
  std::array<float, kRenderModes> by_mode;
};

struct source_renderer_s {
  Source* storage;
  uint32_t capacity;
  uint32_t count;
  bool update_pending = true;

  bool normalises_sends;
  int32_t gates_room = -1;
  std::optional<RenderingParams> params;
  std::optional<std::array<RoomScale, kRenderModes>> scales;  // fitted from the parameters

  HeadRotation rotation = kNoRotation;
  const SourceRate* rate = kDefaultSourceRate;

  bool feeds_room;      // some element of the last update would pass the room's gate
  uint32_t idle_slots;  // since one did

  std::span<Source> sources() const { return {storage, count}; }

  bool room_is_gated(const source_renderer_tuning_s& tuning) const {
    return gates_room < 0 ? tuning.gates_room : gates_room != 0;
  }
  bool sends_to_room(const Source& source, const source_renderer_tuning_s& tuning) const {
    return source.is_filtered() && !(source.element.mode == kNearMode && room_is_gated(tuning));
  }
};

}  // namespace mivo
