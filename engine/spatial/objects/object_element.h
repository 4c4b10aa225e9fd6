// One input channel of the object path, as its side metadata describes it.
#pragma once

#include <array>
#include <cstdint>

namespace mivo {

enum object_element_type_e : uint32_t {
  kElementNone = 0,
  kElementChannel = 1,
  kElementPoint = 2,
  kElementSized = 3,
  kElementUnplaced = 4,
  kElementFirstLayout = 5,  // a speaker of layout family 1 ...
  kElementLastLayout = 10,  // ... to 6
  kElementChannelWithDownmix = 11,
};

// A field that the type does not use is zero, so that equal elements compare equal.
struct object_element_s {
  object_element_type_e type;
  uint32_t channel_code;    // channels: 1..17, of which 4 and 17 are LFEs
  uint32_t speaker_number;  // layout speakers: 1..81, counted through all families

  // Points and sized objects. Q15: x from left to right, y from front to back, z up from ear level.
  int32_t x, y, z;
  uint32_t zone;
  bool has_height;
  std::array<uint32_t, 2> force_flags;  // points
  std::array<int32_t, 3> size;          // sized objects: Q15, along x, y and z
  int32_t size_gain;

  bool present;   // has a rendering mode of its own; only then does it follow the head's rotation
  uint32_t mode;  // 0..3
  bool active;    // false: muted
  int32_t gain;   // Q12
  uint32_t mix_entry;

  bool is_channel() const { return type == kElementChannel || type == kElementChannelWithDownmix; }
  bool is_layout_speaker() const { return type >= kElementFirstLayout && type <= kElementLastLayout; }
  uint32_t layout_family() const { return type - kElementFirstLayout + 1; }

  bool operator==(const object_element_s&) const = default;
};

inline void object_element_reset(object_element_s* element) { *element = {}; }
inline bool object_element_changed(const object_element_s* a, const object_element_s* b) { return *a != *b; }

}  // namespace mivo
