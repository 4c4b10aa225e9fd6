// What the surround decoder can be asked to do. An instance decodes one pair of channels into up to nine
// outputs; a configuration runs up to three instances side by side.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mivo {

inline constexpr uint32_t kMaxUpmixInstances = 3;
inline constexpr uint32_t kMaxUpmixOutputs = 9;  // of one instance

// The left and the right ambience, then up to three decorrelated mixes of the two.
inline constexpr uint32_t kMaxAmbienceSources = 5;

// A pair (cos t, sin t) has the direction 1024 t / pi: 0 is left alone, 256 both in phase, 512 right alone
// and 768 both in opposite phase.
inline constexpr uint32_t kDirections = 1024;

// What one output takes from each side of the pair.
struct pair_gains_s {
  float left;
  float right;
};

struct upmix_feed_s {
  uint32_t output;  // of the instance
  pair_gains_s gains;
};

// The directions between two neighbouring speakers, and the feeds that pan a sound between them.
struct upmix_region_s {
  uint32_t end;  // exclusive
  upmix_feed_s primary;
  upmix_feed_s secondary;
};

using ambience_matrix = std::array<std::array<float, kMaxAmbienceSources>, kMaxUpmixOutputs>;

struct ambience_mode_s {
  uint32_t sources;
  float correlation;  // of the two matrices: half their inner product
  ambience_matrix steady;
  ambience_matrix transient;
};

struct upmix_ambience_s {
  ambience_mode_s full;
  ambience_mode_s reduced;  // without decorrelation
};

struct upmix_instance_s {
  uint32_t outputs;
  bool has_centre;  // as output 1
  std::span<const upmix_region_s> regions;
  std::array<int8_t, kMaxUpmixOutputs> quarter_turns;  // the phase of each output's panned sound: -1, 0 or 1
  const upmix_ambience_s* ambience;
};

// An instance in its place in the bed.
struct upmix_route_s {
  const upmix_instance_s* instance;
  std::array<uint32_t, kMaxUpmixOutputs> channels;  // of each output
  uint32_t left_source;                             // the outputs whose channels are the pair to decode
  uint32_t right_source;
};

struct upmix_config_s {
  uint32_t input_channels;
  uint32_t output_channels;
  float gain;
  uint32_t route_count;
  std::array<upmix_route_s, kMaxUpmixInstances> routes;
};

// A "Dialog" configuration adds nothing to the centre, which the dialog enhancer works on. A "Top" one only
// lifts the front pair's ambience to the heights.
enum upmix_config_e : uint32_t {
  kUpmixStereoTo51,
  kUpmixStereoTo71,
  kUpmixStereoTo512,
  kUpmixStereoTo712,
  kUpmix51To71,
  kUpmix51To71Dialog,
  kUpmix51To51,
  kUpmix51To51Dialog,
  kUpmix71To71,
  kUpmix71To71Dialog,
  kUpmix51To512,
  kUpmix51To512Dialog,
  kUpmix51To512Top,
  kUpmix51To712,
  kUpmix51To712Dialog,
  kUpmix71To512,
  kUpmix71To512Dialog,
  kUpmix71To712,
  kUpmix71To712Dialog,
  kUpmix71To712Top,
  kUpmixConfigCount,
};

extern const std::array<upmix_config_s, kUpmixConfigCount> kUpmixConfigs;

}  // namespace mivo
