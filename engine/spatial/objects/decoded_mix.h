// What a metadata frame says about all of its elements at once, as the object renderer reads it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/mivo_vr.h"

namespace mivo {

inline constexpr uint32_t kSpeakerMaskBits = 0x1FFFF;

enum mix_mode_e : uint32_t { kMixModeInvalid, kMixModePlain, kMixModeLeanIn, kMixModeOwnSide };
enum mix_entry_state_e : uint32_t { kMixEntriesAbsent, kMixEntriesNeutral, kMixEntriesCustom };

struct decoded_mix_entry_s {
  bool is_present;
  std::array<uint32_t, 3> steps;  // 0 neutral, 1..16
  std::array<int32_t, 2> balances;

  bool operator==(const decoded_mix_entry_s&) const = default;
};

struct height_downmix_s {
  float to_front, to_side, to_back;
  float to_front_without_backs, to_side_without_backs;

  bool operator==(const height_downmix_s&) const = default;
};

// Linear gains. Those of channels that the frame does not have are 0.
struct downmix_gains_s {
  float centre_to_front, side_to_front, lfe_to_front, wide_to_front, back_to_side;
  height_downmix_s top_front, top_middle, top_back;
  float top_to_top_middle;

  bool operator==(const downmix_gains_s&) const = default;
};

struct metadata_decoded_mix_s {
  bool downmix_to_neighbours;
  uint32_t speakers;  // the union of the frame's masks
  mix_mode_e mode;
  mix_entry_state_e entry_state;
  std::array<decoded_mix_entry_s, MIVO_VR_MIX_ENTRIES> entries;
  bool has_downmix;
  downmix_gains_s downmix;

  bool operator==(const metadata_decoded_mix_s&) const = default;
};

// `frame` is a queue's copy, which always has a mix record.
metadata_decoded_mix_s metadata_mix_decode(const side_metadata_frame_s& frame);

inline bool metadata_mix_changed(const metadata_decoded_mix_s* a, const metadata_decoded_mix_s* b) {
  return *a != *b;
}

}  // namespace mivo
