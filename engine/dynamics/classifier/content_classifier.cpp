/*
 * Takes a block slot by slot through the front end, the features and the models, and lets the
 * steering smoother follow the latest result. The steering values are read out once, after the
 * last slot. All state lives in one object in the caller's memory, and switching on resets
 * everything in it but the configuration.
 */
#include "engine/dynamics/classifier/content_classifier.h"

#include "engine/dynamics/classifier/features.h"
#include "engine/dynamics/classifier/steering.h"
#include "engine/dynamics/dynamics_params.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {

// The members stand in the order in which data passes: the front end fills the frame, the feature
// set reads it, and the models read the features and write the result. The result persists between
// decisions, so the smoother can read it on each slot.
struct content_classifier_core_s {
  classifier_front_end_s front_end;
  classifier_frame_s frame;
  classifier_feature_set_s feature_set;
  classifier_model_set_s model_set;
  content_classifier_result_s result;
};

struct content_classifier_s {
  bool enabled;
  content_classifier_config_s config;
  content_classifier_core_s core;
  content_steering_s steering;
};

namespace {

constexpr int32_t kTrainedExponentBias = 3;
// Fields not named here keep their defaults.
constexpr content_steering_values kNeutralSteering = {.virtualizer = 0.408849f};

// The period of the decisions and the fold of the channels are fixed, since the models are trained on them.
struct CoreConfig {
  uint32_t rate_index;
  float gain;
};

// The gain makes up for a bias other than the trained one: 3 leaves input_scale as it is, 5
// multiplies it by 4 and 1 by a quarter. The cast to signed comes before the subtraction, which
// would otherwise wrap for a bias below 3.
CoreConfig content_classifier_config_fill(const content_classifier_config_s& config) {
  const int32_t octaves = static_cast<int32_t>(config.exponent_bias) - kTrainedExponentBias;
  return {base_rate_index(config.base_rate), config.input_scale * pow2(octaves)};
}

// The front end's initializer is positional and has to follow the order of its fields.
void content_classifier_core_init(content_classifier_core_s* core, const CoreConfig& config) {
  core->front_end = {config.gain, 0, {}, 0};
  core->frame = {};
  content_classifier_features_init(&core->feature_set, config.rate_index);
  content_classifier_models_init(&core->model_set, config.rate_index);
  core->result = {};
}

// Only the models are emptied; the last features and result can still be read.
void content_classifier_core_close(content_classifier_core_s* core) { core->model_set = {}; }

// Each step reads what the one before it has just written, so the order is fixed.
void content_classifier_frame_process(content_classifier_core_s* core, const mivo_vr_band_buffer_s& input,
                                      uint32_t slot, void* scratch) {
  content_classifier_front_end(&core->front_end, input, slot, &core->frame);
  content_classifier_feature_schedule(&core->feature_set, core->frame);
  content_classifier_run(&core->model_set, core->feature_set.features, &core->result, scratch);
}

}  // namespace

size_t content_classifier_size() { return placed_size<content_classifier_s>(); }

size_t content_classifier_core_size() { return sizeof(content_classifier_core_s); }

size_t content_classifier_core_scratch_size() { return placed_size<ModelInput>(); }

// Fills in only the configuration. The core and the steering are set up when the classifier is
// switched on.
content_classifier_s* content_classifier_init(const content_classifier_config_s* config, void* memory) {
  auto* classifier = place<content_classifier_s>(memory);
  classifier->config = *config;
  return classifier;
}

// Only the change from off to on resets the state; a repeated "on" leaves the running history
// alone. Switching off just clears the flag.
void content_classifier_enable(content_classifier_s* classifier, int32_t on) {
  if (on && !classifier->enabled) {
    content_classifier_core_init(&classifier->core, content_classifier_config_fill(classifier->config));
    content_steering_init(classifier->config.base_rate, &classifier->steering);
  }
  classifier->enabled = on != 0;
}

// Disabling comes first, so that later blocks take the neutral path and do not run the emptied
// models. Switching on again sets the models up anew.
void content_classifier_close(content_classifier_s* classifier) {
  content_classifier_enable(classifier, 0);
  content_classifier_core_close(&classifier->core);
}

void content_classifier_process(content_classifier_s* classifier, const mivo_vr_band_buffer_s* input,
                                content_steering_values* steering, void* scratch) {
  // The input and the scratch memory are not touched here, and the history stands still.
  if (!classifier->enabled) {
    *steering = kNeutralSteering;
    return;
  }
  content_steering_s* smoother = &classifier->steering;
  // The smoother advances once per slot, not once per block or decision, so its speed does not
  // depend on the block length.
  for (uint32_t slot = 0; slot < input->slots; ++slot) {
    content_classifier_frame_process(&classifier->core, *input, slot, scratch);
    content_steering_update(smoother, &classifier->core.result);
  }
  *steering = {
      .volume_leveler = content_steering_leveler_value(smoother),
      .ieq = content_steering_ieq_value(smoother),
      .dialog_enhancer = content_steering_dialog_value(smoother),
      .surround_compressor = content_steering_surround_value(smoother),
      .virtualizer = content_steering_virtualizer_value(smoother),
  };
}

// The reference points into the live state, which later processing changes; copy what has to last.
const ClassifierFeatures& content_classifier_features_get(const content_classifier_s* classifier) {
  return classifier->core.feature_set.features;
}

const content_classifier_result_s& content_classifier_result_get(const content_classifier_s* classifier) {
  return classifier->core.result;
}

}  // namespace mivo
