// Features of the spectrum's fine structure, which tell tones from noise and held notes from syllables.
#pragma once

#include "engine/dynamics/classifier/feature_math.h"

namespace mivo {

// The mean step between neighbouring bins of each band, relative to the spectrum's norm.
class RoughnessModule {
 public:
  void accumulate(const classifier_frame_s& frame, const AnalysisBands& bands);
  Moments<PerAnalysisBand<float>> finalize() const { return history_.column_moments(); }

 private:
  FrameHistory<PerAnalysisBand<float>> history_;
};

// The logarithm of each band's high bins over its low bins.
class ContrastModule {
 public:
  void accumulate(const classifier_frame_s& frame, const AnalysisBands& bands);
  Moments<PerAnalysisBand<float>> finalize() const { return history_.column_moments(); }

 private:
  FrameHistory<PerAnalysisBand<float>> history_;
};

// How much of the spectrum changed since the frame before, from 0 to 1.
class SpectralFluxModule {
 public:
  void accumulate(const classifier_frame_s& frame);
  Moments<float> finalize() const { return moments_of(history_.series()); }

 private:
  classifier_frame_s previous_{};
  FrameHistory<float> history_;
};

// How much of the level lies outside the two strongest peaks of the spectrum.
class PeakModule {
 public:
  void accumulate(const classifier_frame_s& frame);
  PeakFeatures finalize(float energy) const;

 private:
  FrameHistory<PeakMeasures> history_;
};

}  // namespace mivo
