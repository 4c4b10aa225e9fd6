// The settings of the speaker virtualizers and of dynamic speaker optimisation.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/core/base/param.h"

namespace mivo {

// How the advanced virtualizer's five source renderers place the bed.
struct rendering_config_s {
  int32_t count = 103;                                  // 4..256
  std::array<int32_t, 3> shares = {32568, 6698, 5090};  // of the count, Q15
  bool enable = true;
  uint32_t front_mode = 1;  // rendering modes, 0..3
  uint32_t centre_mode = 1;
  uint32_t surround_mode = 1;

  bool operator==(const rendering_config_s&) const = default;
};

// From the eight words of the public interface; null gives the defaults.
rendering_config_s rendering_config_from_words(const int32_t* words);

struct virtualizer_params_s {
  // Half the angle between the speakers of a pair, in degrees.
  Param<uint32_t> front_angle = 5;
  Param<uint32_t> surround_angle = 5;
  Param<uint32_t> height_angle = 5;

  Param<uint32_t> start_bin = 6;  // the first whose crosstalk is cancelled

  Param<rendering_config_s> rendering;
  // Every setting of the configuration sets the renderers up again, even with the values that they have.
  bool rendering_given = false;   // raised by the setter, taken by the commit
  bool rendering_changed = true;  // raised by the commit, cleared by the chain once the renderers have it
};

void virtualizer_params_init(virtualizer_params_s* params);
void virtualizer_params_commit(virtualizer_params_s* params);

struct eye_tracking_params_s {
  Param<bool> enable;
  // Left eye x, y, z, then right eye x, y, z.
  Param<std::array<int32_t, 6>> coordinates = std::array<int32_t, 6>{3, 0, 0, -3, 0, 0};
};

// What the distance gains hold the band levels against, in db16.
struct dso_curves_s {
  PerBand<int32_t> curve_a;
  PerBand<int32_t> curve_b;
  int32_t reference_level;
};

inline constexpr int32_t kDefaultListenerDistance = 80;  // cm

struct dso_params_s {
  Param<std::array<int32_t, 2>> speaker_intervals = std::array<int32_t, 2>{160, 160};  // mm
  Param<uint32_t> amount = 4;                                                          // eighths
  int32_t listener_distance = kDefaultListenerDistance;
  bool follows_distance = true;  // else the default distance holds and no gain is applied
  dso_curves_s curves{};
};

void dso_params_init(dso_params_s* params, const uint32_t* band_centres, uint32_t band_count);
void dso_params_curves_init(dso_curves_s* curves, const uint32_t* band_centres, uint32_t band_count);
void dso_params_commit(dso_params_s* params, int32_t listener_distance);

void dynamic_speaker_optimization_default_curves(const uint32_t* band_centres, uint32_t band_count,
                                                 int32_t* curve_a, int32_t* curve_b);
inline constexpr auto& dso_params_default_curves = dynamic_speaker_optimization_default_curves;

}  // namespace mivo
