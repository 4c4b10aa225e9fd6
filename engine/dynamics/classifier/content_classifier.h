// Listens to the sub-band signal, decides ten times a second between speech, music, steady noise and effects,
// and derives the values that steer other modules. docs/classifier.md tells how, and how well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/band_buffer.h"

namespace mivo {

struct content_classifier_s;
struct content_steering_values;

struct content_classifier_config_s {
  uint32_t base_rate;
  uint32_t channels = kMaxBedChannels;  // the most that an input has
  float input_scale = 1;
  uint32_t exponent_bias = 3;  // the octaves by which the bins lie below the filterbank's bands
};

size_t content_classifier_size();
size_t content_classifier_core_size();  // its share for the front end, the features and the models
size_t content_classifier_core_scratch_size();
inline size_t content_classifier_scratch_size() { return content_classifier_core_scratch_size(); }

// The classifier starts disabled. Whenever it is switched on, it starts afresh.
content_classifier_s* content_classifier_init(const content_classifier_config_s* config, void* memory);
void content_classifier_enable(content_classifier_s* classifier, int32_t on);
void content_classifier_close(content_classifier_s* classifier);

// Once per block. Reads the 77 bins of the first three channels and writes the steering values: neutral ones
// while disabled.
void content_classifier_process(content_classifier_s* classifier, const mivo_vr_band_buffer_s* input,
                                content_steering_values* steering, void* scratch);

// What the last decision saw and said: the trainer learns from the one and is judged by the other.
struct ClassifierFeatures;
struct content_classifier_result_s;
const ClassifierFeatures& content_classifier_features_get(const content_classifier_s* classifier);
const content_classifier_result_s& content_classifier_result_get(const content_classifier_s* classifier);

}  // namespace mivo
