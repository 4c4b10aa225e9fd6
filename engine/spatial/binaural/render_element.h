// Where a signal is, how loud, and how the source renderer is to place it.
#pragma once

#include <cstdint>
#include <span>

namespace mivo {

struct object_element_s;

enum channel_code_e : uint32_t {
  kCodeLeft = 1,
  kCodeRight,
  kCodeCentre,
  kCodeLfe,
  kCodeLeftSide,
  kCodeRightSide,
  kCodeLeftBack,
  kCodeRightBack,
  kCodeLeftTopFront,
  kCodeRightTopFront,
  kCodeLeftTopMiddle,
  kCodeRightTopMiddle,
  kCodeLeftTopBack,
  kCodeRightTopBack,
  kCodeLeftWide,
  kCodeRightWide,
  kCodeSecondLfe,  // objects only
};

// Mode 0 is panned. The others are filtered, each at a distance of its own.
inline constexpr uint32_t kPannedMode = 0;
inline constexpr uint32_t kNearMode = 1;  // dry where the room is gated
inline constexpr uint32_t kDefaultRenderMode = 3;

inline constexpr int32_t kUnityElementGain = 4096;

// Q15, in a cube around the listener, who is at (16384, 16384, 0).
struct CubePosition {
  int32_t x;  // left to right
  int32_t y;  // front to back
  int32_t z;  // up from ear level

  bool operator==(const CubePosition&) const = default;
};

struct render_element_s {
  bool lfe;
  bool is_channel;
  uint32_t channel_code;
  bool is_layout_speaker;
  uint32_t layout_family;
  uint32_t layout_index;
  CubePosition position;
  int32_t gain;  // Q12
  uint32_t mode;
  bool present;  // only a present element follows the head's rotation

  bool operator==(const render_element_s&) const = default;
};

// The speakers of one of the six fixed layouts, and the number by which objects name its first.
struct LayoutFamily {
  uint32_t first_speaker;
  std::span<const CubePosition> positions;
};
LayoutFamily layout_family(uint32_t family);  // 1..6; any other has no speakers

// Both give unity gain, the default mode, and an element that is not present. An unknown code or index is
// placed at (0, 0, 0).
void render_element_from_channel_code(uint32_t code, render_element_s* element);
void render_element_from_layout(uint32_t family, uint32_t index, render_element_s* element);

// An object without a position keeps the one that `element` holds.
void render_element_from_object(render_element_s* element, const object_element_s* object);

// One present element per channel of a bed. Channels beyond the tenth are only marked present.
void frame_element_positions(render_element_s* elements, uint32_t channels, bool has_heights);

}  // namespace mivo
