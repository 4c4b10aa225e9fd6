// The seven feature modules and their schedule. Each takes a row from every frame ("accumulate") and, for
// every decision, sums its history up into its share of the features ("finalize").
#pragma once

#include "engine/dynamics/classifier/band_features.h"
#include "engine/dynamics/classifier/cepstral_features.h"
#include "engine/dynamics/classifier/spectral_features.h"

namespace mivo {

struct classifier_feature_set_s {
  uint32_t rate_index;
  ClassifierCadence cadence;

  BandModule band;
  ContrastModule contrast;
  RoughnessModule roughness;
  SpectralFluxModule spectral_flux;
  CepstrumModule cepstrum;
  CepstralFluxModule cepstral_flux;
  PeakModule peak;

  ClassifierFeatures features;  // all of one moment after a second stage
};

void content_classifier_features_init(classifier_feature_set_s* set, uint32_t rate_index);

// Once per slot, after the front end.
void content_classifier_feature_schedule(classifier_feature_set_s* set, const classifier_frame_s& frame);

}  // namespace mivo
