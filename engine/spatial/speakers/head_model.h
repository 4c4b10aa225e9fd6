// Filters that make two speakers at a small angle sound like two at a wide one, designed from a spherical
// head: a one-zero shadow filter for each ear, and the delay between the ears.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"
#include "engine/spatial/speakers/pair_math.h"

namespace mivo {

// How strongly each bin up to 2 kHz is evened out over a row of listeners.
struct listening_area_table_s {
  std::array<float, 24> exponents;
};
extern const PerBaseRate<listening_area_table_s> kListeningAreaTables;

// What the filters need to know of the stream's rate.
struct head_model_rate_s {
  uint32_t base_rate;
  const uint32_t* bin_centres;                   // Hz
  const uint32_t* band_ends;                     // kMaxBands of them
  const listening_area_table_s* listening_area;  // may be null
};

// A listener beyond one speaker has both speakers on the same side of the head.
enum class ListenerPosition { kBetween, kBeyondLeft, kBeyondRight };

// Angles are in degrees from straight ahead; their sign is of no account.
struct head_model_geometry_s {
  int32_t virtual_angle;
  std::array<int32_t, 2> speaker_angles;  // left, right
  std::array<float, 2> speaker_gains = {1, 1};
  ListenerPosition position = ListenerPosition::kBetween;
};

struct head_model_filter_s {
  std::array<PairMatrix, kBinStride / kLanes> matrices;
  uint32_t start_bin;
  uint32_t cutoff_bin;    // the first bin that passes unfiltered
  uint32_t cutoff_bands;  // the bands that reach below it
};

// The paths from one direction. The shadow filters' pole is the same for all directions, and left out.
struct head_response_s {
  float delay;                // of the far ear, in samples
  std::array<float, 2> near;  // taps
  std::array<float, 2> far;
  float lead;  // of the near ear on the head's centre, in samples; the far ear lags by the rest
};

head_response_s head_model_response(int32_t angle, uint32_t rate);

// The ear signals for a source on the left, at four frequencies in cycles per sample.
Pair4 head_model_ears(const head_response_s& response, f32x4 frequencies);

// Four bins of a filter: the speaker signals, at unit energy, that give the ears those of `source`.
PairMatrix head_model_pair_matrix(const head_response_s& source,
                                  const std::array<head_response_s, 2>& speakers,
                                  const head_model_geometry_s& geometry, f32x4 frequencies);

// Makes up, in one column, for the bass that opposed speaker signals lose across the listening area.
void head_model_listening_area(head_model_filter_s* filter, Pair4 PairMatrix::*column, int32_t speaker_angle,
                               const head_model_rate_s& rate);

size_t head_model_size();
head_model_filter_s* head_model_design(const head_model_rate_s& rate, const head_model_geometry_s& geometry,
                                       bool listening_area, void* memory);

// Filtering starts at the first bin above `frequency`, in cycles per sample.
void head_model_set_start_bin(head_model_filter_s* filter, float frequency);

// Per band, the smoothed energy of the mid (lane 0) and of the side signal (lane 1).
struct virtualizer_slot_s {
  PerBand<f32x4> energies;
};

// Leaves in `work.gains` the share of each bin's mid signal that counts as centre in this slot.
void head_model_centre_split(virtualizer_slot_s* state, const float* left, const float* right,
                             const head_model_filter_s* filter, const uint32_t* band_ends,
                             pair_scratch_s& work);

// Filters channels 0 and 1 of `pair` in place, all but their centre.
void head_model_filter_apply(virtualizer_slot_s* state, const mivo_vr_band_buffer_s& pair,
                             const head_model_filter_s* filter, const uint32_t* band_ends, void* scratch);

}  // namespace mivo
