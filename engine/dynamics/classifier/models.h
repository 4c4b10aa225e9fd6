// The trained models. Each sums clipped linear terms of single features into a score, and a logistic curve
// turns the score into a probability.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/dynamics/classifier/feature_vector.h"

namespace mivo {

enum class ContentClass : uint32_t {
  kNone = 0,
  kSpeech = 1,
  kMusic = 2,
  kNoise = 5,    // steady noise, and silence
  kEffects = 6,  // effects and ambience
};

// In the order in which they are scored; the earlier wins a tie.
inline constexpr std::array kContentClasses = {ContentClass::kSpeech, ContentClass::kMusic,
                                               ContentClass::kEffects, ContentClass::kNoise};

// weight 2^(11 - clip_exponent) (x - centre) scale, limited to +-weight / 64.
struct classifier_model_term_s {
  uint16_t feature;
  uint16_t clip_exponent;  // 0..11
  float scale;
  float weight;
  float centre;
};

inline constexpr uint32_t kModelTerms = 500;

struct classifier_model_s {
  uint32_t term_count;
  float output_scale;  // negative: a higher score is a higher probability
  float bias;
  std::array<classifier_model_term_s, kModelTerms> terms;
};

struct ClassifierModels {
  std::array<classifier_model_s, kContentClasses.size()> classes;
  // The "extra" model tells a bare conversation, as in a call, from produced programme.
  classifier_model_s extra;
};

extern const PerBaseRate<ClassifierModels> kTrainedModels;

// Every input at half its value: the features, a gap, and for the extra model the classes' probabilities.
inline constexpr uint32_t kFirstProbabilityInput = 292;
using ModelInput = std::array<float, kFirstProbabilityInput + kContentClasses.size()>;

struct ModelVerdict {
  float probability;
  float score;
};

// All zero until the first decision.
struct content_classifier_result_s {
  ContentClass content_class;  // the one with the highest score
  std::array<ModelVerdict, 13> by_class;
  ModelVerdict extra;
  bool fresh;  // the models ran on this slot

  ModelVerdict& of(ContentClass id) { return by_class[static_cast<uint32_t>(id)]; }
  const ModelVerdict& of(ContentClass id) const { return by_class[static_cast<uint32_t>(id)]; }
};

struct classifier_model_set_s {
  const ClassifierModels* models;
  ClassifierCadence cadence;
};

void content_classifier_models_init(classifier_model_set_s* set, uint32_t rate_index);

// Once per slot, after the feature schedule. `scratch` holds a ModelInput.
void content_classifier_run(classifier_model_set_s* set, const ClassifierFeatures& features,
                            content_classifier_result_s* result, void* scratch);

// Scores the four classes and names the winner.
void content_classifier_score(const ModelInput& input, const ClassifierModels& models,
                              content_classifier_result_s* result);
ModelVerdict content_classifier_extra_score(const ModelInput& input, const classifier_model_s& model);

// e^(16 v) as mantissa * 2^exponent, for |v| <= 1. The exponent stops at about +-21.
struct ScaledExponential {
  int32_t exponent;
  float mantissa;
};
ScaledExponential content_classifier_logistic_exp(float v);

}  // namespace mivo
