// What the QMF analysis and synthesis share: their state's layout, their transform, and quarter turns.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/core/base/memory.h"
#include "engine/core/filterbank/forward_transform.h"
#include "engine/core/filterbank/qmf.h"
#include "engine/primitives/complex.h"

namespace mivo::qmf {

// Slots of memory per channel: the prototype's span, less the slot at hand.
inline constexpr uint32_t kHistory = kQmfFrames - 1;

// Slots that share one pass over the prototype and the history.
inline constexpr uint32_t kBatch = kSlots;

// The modulation changes sign every two slots.
constexpr bool is_negated(uint32_t frame) { return (frame & 2) != 0; }

struct Bank {
  ForwardTransform transform;
  float* histories;

  float* history(uint32_t bands, uint32_t channel) const { return histories + channel * kHistory * bands; }
  void clear(uint32_t bands, uint32_t channel) const {
    std::fill_n(history(bands, channel), kHistory * bands, 0.0f);
  }
};

inline float* carve_histories(Carver& carver, uint32_t channels, uint32_t bands) {
  return carver.create<float>(size_t{channels} * kHistory * bands);
}

// Spectra of `bands` complex values: one for each slot of a batch, and one for the transform's other side.
struct Scratch {
  float* batch;
  float* spare;
};

inline Scratch carve_scratch(Carver& carver, uint32_t bands) {
  return {carver.take<float>(kBatch * 2 * bands), carver.take<float>(2 * bands)};
}

// An optional conjugation, then a multiplication by j^quarters: it only moves parts and changes signs.
struct Turn {
  bool conjugate = false;
  uint32_t quarters = 0;
};

template <Turn kTurn, typename T>
constexpr BasicComplex<T> turned(BasicComplex<T> value) {
  if (kTurn.conjugate) value = conj(value);
  if (kTurn.quarters & 1) value = {-value.im, value.re};
  return kTurn.quarters & 2 ? -value : value;
}

// The same on two interleaved complex values.
template <Turn kTurn>
f32x4 turned_pair(f32x4 pair) {
  constexpr Complex kSigns = turned<kTurn>(Complex{1, 1});
  constexpr int32_t kRe = kSigns.re < 0 ? INT32_MIN : 0, kIm = kSigns.im < 0 ? INT32_MIN : 0;
  if (kTurn.quarters & 1) pair = shuffle<1, 0, 3, 2>(pair, pair);
  return from_bits(bits_of(pair) ^ i32x4{kRe, kIm, kRe, kIm});
}

}  // namespace mivo::qmf
