/*
 * Turns the feature record into a content class and probabilities. On a due slot the features are
 * halved into the scratch input and the four classes are scored; their probabilities then join the
 * input for the extra model, which runs only if speech or music won. On other slots the result
 * keeps its last verdicts and only its fresh flag changes.
 */
#include "engine/dynamics/classifier/models.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/core/base/memory.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {
namespace {

constexpr float kInputScale = 0.5f;
// A class must score above this to win; if none does, the content class stays kNone.
constexpr float kLowestWinningScore = -1;
constexpr ModelVerdict kUndecided = {0.5f, 0};

// Each term is a ramp held to +-1, times its weight. With clip exponent 11 the factor is 2^6: at
// scale 0.5, an input 0.01 above the centre gives a ramp of 0.32, and one 0.05 above gives 1.6,
// held to 1.
float model_score(const ModelInput& input, const classifier_model_s& model) {
  float sum = 0;
  for (uint32_t index = 0; index < model.term_count; ++index) {
    const classifier_model_term_s& term = model.terms[index];
    const float ramp = (input[term.feature] - term.centre) * term.scale * pow2(17 - term.clip_exponent);
    // Whether a term clips is as good as random, so this form avoids a branch.
    sum += term.weight * std::copysign(std::min(std::abs(ramp), 1.0f), ramp);
  }
  return sum / 64;
}

// The probability is 1 / (1 + e^(128 z)), as 8 z goes into a function that multiplies by 16. So z
// = 0 gives 0.5 and z = -1/128 about 0.73. Beyond |z| = 1/8 the clamp holds it.
ModelVerdict evaluate(const ModelInput& input, const classifier_model_s& model) {
  const float score = model_score(input, model);
  const float z = 2 * model.output_scale * score + model.bias * 0x1p-10f;
  const auto [exponent, mantissa] = content_classifier_logistic_exp(std::clamp(8 * z, -1.0f, 1.0f));
  return {static_cast<float>(1 / (1 + double{mantissa} * pow2(exponent))), score};
}

void decide(const ClassifierModels& models, const ClassifierFeatures& features,
            content_classifier_result_s& result, ModelInput& input) {
  std::ranges::transform(std::bit_cast<FeatureVector>(features), input.begin(),
                         [](float feature) { return feature * kInputScale; });
  content_classifier_score(input, models, &result);

  // Set before the early return, so that a verdict from an earlier decision does not linger.
  result.extra = kUndecided;
  if (result.content_class != ContentClass::kSpeech && result.content_class != ContentClass::kMusic) return;
  // Must follow the scoring above. A speech probability of 0.8 enters as 0.4 at input 292; music,
  // effects and noise follow at 293 to 295.
  for (size_t index = 0; index < kContentClasses.size(); ++index)
    input[kFirstProbabilityInput + index] = result.of(kContentClasses[index]).probability * kInputScale;
  result.extra = content_classifier_extra_score(input, models.extra);
}

}  // namespace

void content_classifier_models_init(classifier_model_set_s* set, uint32_t rate_index) {
  *set = {&kTrainedModels[rate_index], {}};
}

void content_classifier_run(classifier_model_set_s* set, const ClassifierFeatures& features,
                            content_classifier_result_s* result, void* scratch) {
  // This cadence is separate from the feature set's. Both must advance on the same slots, or a
  // decision would read features from another moment.
  result->fresh = set->cadence.advance().second_stage;
  if (result->fresh) decide(*set->models, features, *result, scratch_as<ModelInput>(scratch));
}

void content_classifier_score(const ModelInput& input, const ClassifierModels& models,
                              content_classifier_result_s* result) {
  result->content_class = ContentClass::kNone;
  float best = kLowestWinningScore;
  for (size_t index = 0; index < kContentClasses.size(); ++index) {
    const ModelVerdict verdict = evaluate(input, models.classes[index]);
    result->of(kContentClasses[index]) = verdict;
    if (verdict.score > best) {
      best = verdict.score;
      result->content_class = kContentClasses[index];
    }
  }
}

ModelVerdict content_classifier_extra_score(const ModelInput& input, const classifier_model_s& model) {
  return evaluate(input, model);
}

// Splits the power into whole octaves and a rest within half an octave, for which six orders of
// the series suffice. For v = 1/16, 1.443 octaves give 1 and a rest of 0.307; the series is 1.359,
// returned as exponent 2 and mantissa 0.680, whose product is e.
ScaledExponential content_classifier_logistic_exp(float v) {
  constexpr int32_t kExponentLimit = 21;
  const float octaves = v * (16 * std::numbers::log2e_v<float>);
  const auto whole = static_cast<int32_t>(std::lrint(octaves));
  const float rest = (octaves - static_cast<float>(whole)) * std::numbers::ln2_v<float>;

  float series = 1;
  for (float order = 6; order > 0; --order) series = 1 + series * rest / order;

  const bool is_beyond = whole > kExponentLimit || whole <= -kExponentLimit;
  return {is_beyond ? std::clamp(whole, -kExponentLimit, kExponentLimit) : whole + 1, series / 2};
}

}  // namespace mivo
