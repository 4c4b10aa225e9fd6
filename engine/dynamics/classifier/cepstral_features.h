// Features of the spectral envelope and of how fast it moves.
#pragma once

#include "engine/dynamics/classifier/feature_math.h"

namespace mivo {

// Coefficients 1 to 8 of the cosine transform of 19 mel-like log magnitudes.
class CepstrumModule {
 public:
  void accumulate(const classifier_frame_s& frame, uint32_t rate_index);
  CepstrumFeatures finalize() const;

  const Cepstrum& newest() const { return history_.newest(); }

 private:
  FrameHistory<Cepstrum> history_;
};

// The distance between the cepstra of neighbouring frames, relative to their size.
class CepstralFluxModule {
 public:
  void accumulate(const Cepstrum& cepstrum);
  Moments<float> finalize() const { return moments_of(history_.series()); }

 private:
  Cepstrum previous_{};
  FrameHistory<float> history_;
};

}  // namespace mivo
