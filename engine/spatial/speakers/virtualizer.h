// The three-pair speaker virtualizer: the front, surround and height pairs are each filtered so that their
// speakers seem to stand at a wider angle. Its memory also holds the crosstalk canceller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/spatial/speakers/crosstalk_canceller.h"
#include "engine/spatial/speakers/head_model.h"

namespace mivo {

// Filters for virtual angles from the speakers' own up to the nominal one, between which the strength moves.
struct virtualizer_ladder_s {
  static constexpr size_t kRungs = 13;

  std::array<head_model_filter_s*, kRungs> filters;
  std::array<float, kRungs> angles;  // degrees, ascending
};

struct virtualizer_pair_s {
  // What the filters were designed for. A change of gains or position alone is no reason to design again.
  struct Design {
    int32_t nominal_angle;
    std::array<int32_t, 2> speaker_angles;
    bool tracking;

    bool operator==(const Design&) const = default;
  };

  virtualizer_slot_s* slot;
  std::array<void*, virtualizer_ladder_s::kRungs> ladder_memory;
  void* working_memory;
  Design design;
  virtualizer_ladder_s ladder;   // for fixed speakers only
  head_model_filter_s* working;  // the tracking filter, or one between two rungs; null until designed
};

struct virtualizer_s {
  void* memory;                             // virtualizer_size bytes, set before the first init
  std::array<virtualizer_pair_s, 3> pairs;  // front, surround, height
  const listening_area_table_s* listening_area;
  crosstalk_canceller_s* canceller;
};

struct virtualizer_settings_s {
  head_model_geometry_s geometry;  // its virtual angle is the pair's nominal one
  uint32_t cutoff_hz = 0;          // nothing up to here is filtered
  bool tracking = false;           // the geometry follows a listener
  float strength = 1;              // 0..1, for fixed speakers
};

size_t virtualizer_size();
size_t virtualizer_scratch_size();
size_t virtualizer_slot_size();
virtualizer_slot_s* virtualizer_slot_init(void* memory);

// Also the reset: it drops every design and every smoothed energy.
void virtualizer_init(virtualizer_s* virtualizer, const listening_area_table_s* listening_area,
                      uint32_t base_rate);

// Filters channels 0 and 1 of `channels` in place.
void virtualizer_pair_process(virtualizer_pair_s* pair, const mivo_vr_band_buffer_s& channels,
                              const head_model_rate_s& rate, const virtualizer_settings_s& settings,
                              void* scratch);

// Gives `out` the matrices for the angle that lies strength^2 of the way up the ladder.
void virtualizer_interpolate(const virtualizer_ladder_s& ladder, head_model_filter_s* out, float strength);

}  // namespace mivo
