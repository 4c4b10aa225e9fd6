// Tells dialog from its background. Speech stands out of a steady floor, and its spectrum keeps changing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "engine/dynamics/dialog_enhancer/tables.h"

namespace mivo {

inline constexpr float kLowestFloor = level_from_db(-90);

// The last values of a series, in no order and zero at first. Its user always names the same `length`.
template <typename T, uint32_t kCapacity>
class RecentValues {
 public:
  // Returns the value that drops out.
  T push(const T& value, uint32_t length) {
    const T oldest = std::exchange(values_[next_], value);
    next_ = next_ + 1 < length ? next_ + 1 : 0;
    return oldest;
  }

  bool has_just_wrapped() const { return next_ == 0; }
  std::span<const T> values(uint32_t length) const { return {values_.data(), length}; }

 private:
  std::array<T, kCapacity> values_{};
  uint32_t next_ = 0;
};

template <uint32_t kCapacity>
struct dialog_mean_ring_s {
  RecentValues<BandRow, kCapacity> rows;
  BandRow mean{};
  BandRow lap_mean{};  // summed afresh on each lap; it then replaces `mean`, so that no rounding piles up
};

struct dialog_detector_s {
  dialog_mean_ring_s<dialog_floor_table_s::kMaxHistory> history;
  dialog_mean_ring_s<dialog_floor_table_s::kMaxDeviations> deviations;
  BandRow floors{};
};

struct dialog_band_change_s {
  static constexpr uint32_t kMaxWindow = dialog_enhancer_tables_s::kMaxChangeWindow;
  static constexpr uint32_t kWindowsAveraged = 4;

  RecentValues<BandRow, kMaxWindow> powers;
  RecentValues<BandRow, kMaxWindow> window_sums;
  RecentValues<float, kWindowsAveraged * kMaxWindow> differences;
  float change = 0;
};

// Moves `tracked` toward `levels` plus `offset`, the faster the larger the step.
void dialog_enhancer_level_track(BandRow& tracked, const dialog_tracking_table_s& table,
                                 const BandRow& levels, float offset);

// Updates the background floors. `steered_speech`, -1..1, takes the place of the levels' own fluctuation as
// the sign of speech, under which the floors stop rising.
const BandRow& dialog_enhancer_detect(dialog_detector_s& detector, const dialog_floor_table_s& table,
                                      const BandRow& tracked, std::optional<float> steered_speech);

// From -1 for a steady spectrum to 1 for one that is new every window. `powers` is 0 in unused bands.
float dialog_enhancer_band_change(dialog_band_change_s& unit, uint32_t window, const BandRow& powers);

}  // namespace mivo
