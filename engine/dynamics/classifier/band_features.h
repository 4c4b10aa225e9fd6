// Features of the level and of its spread over eight bands: their statistics, modulation and rhythm.
#pragma once

#include "engine/dynamics/classifier/feature_math.h"

namespace mivo {

class BandModule {
 public:
  void accumulate(const classifier_frame_s& frame, const AnalysisBands& bands);
  BandFeatures finalize() const;

  // The mean level over the history, against which levels are measured. Never 0.
  float content_classifier_frame_energy() const;

 private:
  FrameSeries band_level(uint32_t band) const;

  FrameHistory<BandMeasures> history_;
};

// Finds the onsets in the levels of the bass and of a treble band, and measures how regular they are.
RhythmFeatures content_classifier_rhythm(const FrameSeries& bass, const FrameSeries& treble);

}  // namespace mivo
