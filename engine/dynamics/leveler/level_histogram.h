// How the programme's loudness was distributed over its last four seconds of activity.
#pragma once

#include <array>
#include <cstdint>

namespace mivo {

struct level_histogram_s {
  static constexpr uint32_t kBinCount = 51;
  static constexpr uint32_t kCapacity = 80;

  // One loudness, shared between two neighbouring bins.
  struct Entry {
    uint32_t bin;
    float lower;
    float upper;
    float weight;
  };

  std::array<float, kBinCount> bins{};
  float total = 0;
  std::array<Entry, kCapacity> entries{};
  uint32_t entry_count = 0;
  uint32_t oldest = 0;

  // Each period of about 50 ms enters its weightiest block.
  float period_phase = 0;
  bool period_is_new = true;
  float period_loudness = 0;
  float period_weight = 0;
};

void volume_leveler_level_histogram_update(level_histogram_s& histogram, float period_step, float loudness,
                                           float weight);

// The share of the entries that lie near `loudness`.
float volume_leveler_level_histogram_density(const level_histogram_s& histogram, float loudness);

}  // namespace mivo
