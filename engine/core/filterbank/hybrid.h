// Finer resolution in the bass: QMF band 0 is split into 8 bins, and bands 1 and 2 into 4 each.
//
// The 16 bins come in order of frequency, and sum back to the three bands exactly, `delay` slots late. The
// caller delays the other QMF bands by as much.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/base/geometry.h"

namespace mivo {

struct hybrid_config_s {
  const float* band0_filter;   // `taps` interleaved complex coefficients, the oldest slot's first
  const float* band12_filter;  // the same for bands 1 and 2
  uint32_t taps;
  uint32_t delay;  // slots
};

inline constexpr uint32_t kHybridSymmetricTaps = 13, kHybridSymmetricDelay = 6;
inline constexpr uint32_t kHybridLowDelayTaps = 11, kHybridLowDelayDelay = 3;

extern const hybrid_config_s hybrid_config_symmetric;
extern const hybrid_config_s hybrid_config_low_delay;

// The sub-band that each bin carries: 0..7 of band 0, 8..11 of band 1, 12..15 of band 2.
inline constexpr std::array<int32_t, kSplitBins> hybrid_bin_order = {0,  7, 1,  6,  2, 9,  3,  4,
                                                                     10, 5, 11, 15, 8, 12, 13, 14};

struct hybrid_state_s;

// `max_taps` is the tap count of the longest configuration that the state will serve.
size_t hybrid_size(uint32_t channels, uint32_t max_taps);
hybrid_state_s* hybrid_init(void* memory, uint32_t channels, uint32_t max_taps);
void hybrid_channel_reset(hybrid_state_s* state, uint32_t channel);
inline void hybrid_close(hybrid_state_s*) {}

// One slot of one channel: writes bins 0..15 from QMF bands 0..2.
void hybrid_analysis(hybrid_state_s* state, const hybrid_config_s* config, uint32_t channel, float* bins,
                     const float* bands);

// Its filtering alone: advances a history of taps - 1 slots of three complex values, oldest first, and leaves
// the 8 + 4 + 4 complex inputs of the transforms in `sums`.
void hybrid_analysis_slot(float* history, const hybrid_config_s* config, float* sums, const float* bands);

// Writes QMF bands 0..2 from bins 0..15, which they may overlap.
void hybrid_synthesis(float* bands, const float* bins);

}  // namespace mivo
