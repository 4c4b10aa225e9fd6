/*
 * Runs the classifier's scoring on small hand-made models whose results can be worked out, then
 * checks the trained tables for input numbers and ranges. A model turns a sum of clipped lines
 * into a score and a probability. Four class models compete on score, and when speech or music
 * wins, an extra model is asked as well, which can read the class probabilities as inputs.
 */
#include "engine/dynamics/classifier/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/support/dirty_block.h"

namespace mivo {
namespace {

// A model whose score is `score` for any input that is not negative.
classifier_model_s constant_model(float score) {
  // With a threshold of -1, an input of 0 or more lies so far beyond the clip that the term stays
  // at its limit, weight / 64 with the sign of the slope. For -0.02 the weight is 1.28, and -1.28
  // / 64 gives the score back.
  return {1, -0.5f, 0, {{{0, 0, score < 0 ? -1.0f : 1.0f, 64 * std::abs(score), -1}}}};
}

TEST(ClassifierModels, ATermIsAClippedLineAndTheProbabilityALogistic) {
  const classifier_model_s model = {1, -0.55f, 4, {{{7, 10, -0.75f, 5, 0.03f}}}};
  ModelInput input{};
  // The line is clipped more than about 0.0104 away from 0.03, so the sweep covers both flat ends
  // and the slope between them.
  for (float x = 0; x < 0.06f; x += 0.0007f) {
    input[7] = x;
    const double score = 5 * 2 * std::clamp((x - 0.03) * -0.75, -0x1p-7, 0x1p-7);
    const ModelVerdict verdict = content_classifier_extra_score(input, model);
    EXPECT_NEAR(verdict.score, score, 1e-6);
    EXPECT_NEAR(verdict.probability, 1 / (1 + std::exp(128 * (-1.1 * score + 4.0 / 1024))), 1e-5);
  }
  // Scores this large would put about exp(1152) into a plain logistic, which rounds to 0 or 1. The
  // probability has to stay strictly between them.
  EXPECT_GT(content_classifier_extra_score(input, constant_model(-9)).probability, 0);
  EXPECT_LT(content_classifier_extra_score(input, constant_model(9)).probability, 1);
}

TEST(ClassifierModels, TheHighestScoreWinsOnTheSlotAfterEveryFifthFrame) {
  // In a tie the earlier class wins, as the first and third cases show. A slightly negative score
  // can still win, but with none above -1 there is no class.
  const struct {
    std::array<float, 4> scores;
    ContentClass winner;
    bool asks_extra;
  } cases[] = {
      {{0.01f, 0.01f, 0, 0}, ContentClass::kSpeech, true},
      {{-0.02f, -0.01f, -0.03f, -0.03f}, ContentClass::kMusic, true},
      {{0, 0, 0.01f, 0.01f}, ContentClass::kEffects, false},
      {{0, 0, 0, 0.01f}, ContentClass::kNoise, false},
      {{-1, -1, -2, -1}, ContentClass::kNone, false},
  };
  const auto models = std::make_unique<ClassifierModels>();
  // The extra model's score is 1/64 of the halved probability of music.
  models->extra = {1, -0.5f, 0, {{{kFirstProbabilityInput + 1, 11, 0x1p-6f, 1, 0}}}};
  test::DirtyBlock scratch(sizeof(ModelInput) + 3);
  for (const auto& [scores, winner, asks_extra] : cases) {
    std::ranges::transform(scores, models->classes.begin(), constant_model);
    classifier_model_set_s set{models.get()};
    content_classifier_result_s result{};
    for (int slot = 1; slot <= 170; ++slot) {
      content_classifier_run(&set, {}, &result, scratch.get());
      ASSERT_EQ(result.fresh, slot == 81 || slot == 161) << slot;
    }
    EXPECT_EQ(result.content_class, winner);
    EXPECT_FLOAT_EQ(result.of(ContentClass::kNoise).score, scores[3]);
    EXPECT_FLOAT_EQ(result.extra.score, asks_extra ? result.of(ContentClass::kMusic).probability / 128 : 0);
    EXPECT_EQ(result.extra.probability == 0.5f, !asks_extra);
  }
}

TEST(ClassifierModels, TheTrainedTermsReadOnlyInputsThatAreWritten) {
  const auto check = [](const classifier_model_s& model, bool reads_probabilities) {
    for (const classifier_model_term_s& term : model.terms) {
      const bool is_probability = term.feature - kFirstProbabilityInput < 3;
      ASSERT_TRUE(term.feature < kFeatureCount || (reads_probabilities && is_probability)) << term.feature;
      ASSERT_LE(term.clip_exponent, 11);
      ASSERT_GT(term.weight, 0);
    }
  };
  for (const ClassifierModels& models : kTrainedModels) {
    for (const classifier_model_s& model : models.classes) check(model, false);
    check(models.extra, true);
  }
}

}  // namespace
}  // namespace mivo
