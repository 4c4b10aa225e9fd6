// Carries settings from a user's own bands onto the processing bands, by linear interpolation in frequency.
#pragma once

#include <array>
#include <cstdint>

namespace mivo {

inline constexpr uint32_t kMaxUserBands = 20;
inline constexpr uint32_t kLowestUserHz = 20;
inline constexpr uint32_t kHighestUserHz = 20000;

struct mivo_vr_band_map_s {
  static constexpr uint32_t kCapacity = 40;  // processing bands

  std::array<float, kCapacity> weights;  // half the share of the lower user band
  std::array<uint32_t, kCapacity> lower_indices;
  uint32_t band_count;
  uint32_t user_band_count;  // 0: no map yet
  std::array<uint32_t, kMaxUserBands> user_frequencies;
};

enum band_map_result_e : uint32_t { kBandMapUnchanged, kBandMapRebuilt, kBandMapRefused };

void band_map_reset(mivo_vr_band_map_s* map);

// Whether band_map_set takes these frequencies: one to `max_count` of them, rising strictly once clamped to
// `min_hz`..`max_hz`.
bool band_map_accepts(const uint32_t* frequencies, uint32_t count, uint32_t min_hz = kLowestUserHz,
                      uint32_t max_hz = kHighestUserHz, uint32_t max_count = kMaxUserBands);

// Refuses what band_map_accepts does not take. After a refusal the last accepted map stays in force.
band_map_result_e band_map_set(mivo_vr_band_map_s* map, const uint32_t* centres, uint32_t band_count,
                               const uint32_t* frequencies, uint32_t count, uint32_t min_hz = kLowestUserHz,
                               uint32_t max_hz = kHighestUserHz, uint32_t max_count = kMaxUserBands);

// These map one value per user band to one per processing band, and tell whether `out` changed.
// Gains are clamped first and rounded down; a flag is on where its interpolation reaches one half.
bool band_map_gains(const mivo_vr_band_map_s* map, int32_t* out, const int32_t* gains, int32_t low,
                    int32_t high);
bool band_map_flags(const mivo_vr_band_map_s* map, uint32_t* out, const uint32_t* flags);

// Copy `n` clamped values and tell whether any changed. With `force` every value counts as changed.
bool clamp_copy_i32(const int32_t* from, uint32_t n, bool force, int32_t low, int32_t high, int32_t* to);
bool clamp_copy_u32(const uint32_t* from, uint32_t n, bool force, uint32_t low, uint32_t high, uint32_t* to);

}  // namespace mivo
