// What the renderers know of the head and the room. The tuning configurator builds both records in the
// caller's memory and refuses data that breaks a limit given here; afterwards they are only read.
//
// Per-bin tables are grouped: the values of one coefficient for four neighbouring bins lie together, so
// that they load as one vector. A complex coefficient is its four real parts, then its four imaginary parts.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/mivo_vr.h"
#include "engine/primitives/simd.h"

namespace mivo {

inline constexpr uint32_t kBinGroups = kBinStride / kLanes;
inline constexpr uint32_t kSplitBlock = 2 * kLanes;  // floats of one complex coefficient in a group

constexpr uint32_t bin_groups(uint32_t bins) { return (bins + kLanes - 1) / kLanes; }

// Where value `value` of bin `bin` lies in a table of `per_bin` values a bin.
constexpr uint32_t grouped_index(uint32_t bin, uint32_t value, uint32_t per_bin) {
  return (bin / kLanes * per_bin + value) * kLanes + bin % kLanes;
}

template <uint32_t kPerBin>
struct alignas(16) GroupedTable : std::array<float, kPerBin * kBinStride> {
  const float* group(uint32_t index) const { return this->data() + index * kPerBin * kLanes; }
  float* group(uint32_t index) { return this->data() + index * kPerBin * kLanes; }
};

using SplitRow = GroupedTable<2>;  // one complex value a bin

// ---- The room ----

// The sends, and the lines of the feedback network. The sends are a first-order sound field: omni, front,
// left and up.
inline constexpr uint32_t kRoomChannels = 4;
inline constexpr uint32_t kMaxAllpassStages = 8;

using RoomMatrix = std::array<std::array<float, kRoomChannels>, kRoomChannels>;

struct EarlyReflection {
  SplitRow filter;
  RoomMatrix mix;  // [room channel][send]
  uint32_t delay;  // slots; less than the input line's length
};

// The sizes of a delay bank.
struct delay_bank_config_s {
  uint32_t allpass_lines;
  uint32_t input_slots;
  uint32_t feedback_slots;
  uint32_t diffused_channels;  // 1 or 4
  uint32_t bins;

  bool operator==(const delay_bank_config_s&) const = default;
};

constexpr uint32_t diffused_channels(float diffusion_mode) {
  return diffusion_mode < 0.5f ? 1 : kRoomChannels;
}

// A line of length 0 still holds the slot in hand.
constexpr uint32_t held_slots(uint32_t line_length) { return line_length == 0 ? 1 : line_length; }

// ---- The head ----

// A function of direction is a weighted sum of the polynomials up to the fifth degree on the sphere.
inline constexpr uint32_t kBasisTerms = 36;
using BasisVector = std::array<float, kBasisTerms>;

inline constexpr uint32_t kEars = 2;  // left, right
inline constexpr uint32_t kRenderModes = 4;

// How the positions of one rendering mode are laid into the room. A unit of scaled position is `stretch`
// metres.
struct RoomScale {
  std::array<float, 6> bounds;  // low and high for each of left-right, front-back and height
  float stretch;
  float inverse_stretch;
  float lateral;
  float height;
  float front;
  float reference_distance;  // nearer than this, a source loses its direction
};

// The room into which rendering parameters are fitted.
struct RoomShape {
  float lateral;  // the listening box's proportions; its depth is 0.25
  float height;
  std::array<float, 3> listener;  // metres from the room's middle
  std::array<float, 3> size;      // in units of 32 m
};

// The way of sound to one ear: straight to a point beside the head's centre, and a detour round the head.
struct EarPathModel {
  float ear_offset;    // metres
  float detour_scale;  // half the metres per unit of the path polynomial
};

struct EarModel {
  BasisVector path_polynomial;
  BasisVector* weights;  // one row per component
  float* filters;        // grouped; one real or one complex value per bin and component
};

// How the far ear's phase moves from one bin to the next.
enum class PhaseCode : int32_t { kSameStep = 0, kNextStep = 1, kHold = 2 };

}  // namespace mivo

struct delay_bank_tuning_s {
  uint32_t bins;  // 0 switches the room off

  uint32_t allpass_count;
  uint32_t allpass_lines;                                        // at least the sum of the delays
  std::array<uint32_t, mivo::kMaxAllpassStages> allpass_delays;  // slots, at least 1
  std::array<float, mivo::kMaxAllpassStages> allpass_gains;
  float diffusion_mode;  // below 0.5 only the omni send feeds the tail

  uint32_t feedback_slots;
  std::array<uint32_t, mivo::kRoomChannels> feedback_delays;  // slots, up to the feedback line's length
  mivo::RoomMatrix feedback_matrix;                           // [from][to]
  mivo::GroupedTable<2 * mivo::kRoomChannels> decay;          // complex, per line
  uint32_t tail_delay;                                        // slots; less than the feedback line's length
  mivo::GroupedTable<mivo::kRoomChannels> tail_gains;

  uint32_t input_slots;
  uint32_t reflection_count;
  mivo::EarlyReflection* reflections;

  mivo::GroupedTable<4 * mivo::kRoomChannels> ear_filters;  // complex; per room channel left, then right
  uint32_t filter_exponent;                                 // already applied
};

struct source_renderer_tuning_s {
  uint32_t sample_rate;
  uint32_t components;       // 1..36; with all 36 the basis is its own weights
  bool real_filters;         // only the interaural phase is complex
  uint32_t weight_exponent;  // both are already applied
  uint32_t filter_exponent;
  std::array<mivo::EarModel, mivo::kEars> ears;

  float magnitude_ear_offset;  // metres
  mivo::EarPathModel delay_model;
  mivo::EarPathModel level_model;  // all zero: distance gives no level difference

  uint32_t phase_bins;
  std::array<mivo::PhaseCode, mivo::kBins> phase_codes;
  std::array<float, mivo::kBins> phase_steps;  // radians per sample of delay

  float send_per_metre;
  float send_normalisation;  // how far the direct sound makes way for the room; not negative
  uint32_t room_hold_slots;  // how long a gated room runs on

  bool warps_cube_to_sphere;
  std::array<mivo::RoomScale, mivo::kRenderModes> default_scales;
  mivo::RoomShape room;

  // What holds until a renderer is told otherwise.
  bool gates_room;      // mode 1 is dry, and the room stops when nothing feeds it
  bool shapes_pan_law;  // panned elements lose separation at low frequencies
  bool rotates_panned;  // panned elements follow the head's rotation
};

namespace mivo {

struct renderer_tuning_pair_s {
  const delay_bank_tuning_s* delay_bank;
  const source_renderer_tuning_s* source_renderer;
};

inline void delay_bank_config_extract(const delay_bank_tuning_s* tuning, delay_bank_config_s* config) {
  *config = {tuning->allpass_lines, tuning->input_slots, tuning->feedback_slots,
             diffused_channels(tuning->diffusion_mode), tuning->bins < kBins ? tuning->bins : kBins};
}

}  // namespace mivo
