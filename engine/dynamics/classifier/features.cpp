/*
 * Feeds each due frame to seven modules and gathers their results into one record in two stages,
 * as the cadence asks. The first stage fills the band and contrast features, the second the
 * others. Two modules lean on another: the cepstral flux works on the cepstrum's newest row, and
 * the peak features are scaled by the band module's energy.
 */
#include "engine/dynamics/classifier/features.h"

#include <memory>

namespace mivo {
namespace {

void accumulate(classifier_feature_set_s& set, const classifier_frame_s& frame) {
  const AnalysisBands& bands = kAnalysisBandTables[set.rate_index];
  set.band.accumulate(frame, bands);
  set.contrast.accumulate(frame, bands);
  set.roughness.accumulate(frame, bands);
  set.spectral_flux.accumulate(frame);
  // The flux below takes this module's newest row, so the cepstrum has to go first.
  set.cepstrum.accumulate(frame, set.rate_index);
  set.cepstral_flux.accumulate(set.cepstrum.newest());
  set.peak.accumulate(frame);
}

void finalize_first_stage(classifier_feature_set_s& set) {
  set.features.band = set.band.finalize();
  set.features.contrast = set.contrast.finalize();
}

void finalize_second_stage(classifier_feature_set_s& set) {
  set.features.roughness = set.roughness.finalize();
  set.features.spectral_flux = set.spectral_flux.finalize();
  set.features.cepstrum = set.cepstrum.finalize();
  set.features.cepstral_flux = set.cepstral_flux.finalize();
  set.features.peak = set.peak.finalize(set.band.content_classifier_frame_energy());
}

}  // namespace

void content_classifier_features_init(classifier_feature_set_s* set, uint32_t rate_index) {
  // Value-initialises the set in place, which zeroes the features; whatever was there is not
  // destroyed first.
  std::construct_at(set)->rate_index = rate_index;
}

void content_classifier_feature_schedule(classifier_feature_set_s* set, const classifier_frame_s& frame) {
  // The frame goes in before either stage, so a stage due on the same slot already counts it.
  const ClassifierCadence::Due due = set->cadence.advance();
  if (due.frame) accumulate(*set, frame);
  if (due.first_stage) finalize_first_stage(*set);
  if (due.second_stage) finalize_second_stage(*set);
}

}  // namespace mivo
