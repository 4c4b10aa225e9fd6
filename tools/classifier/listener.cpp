// The trainer's ear: runs an engine over a clip and notes what its classifier saw and said.
#include <vector>

#include "engine/core/state.h"
#include "engine/dynamics/classifier/content_classifier.h"
#include "engine/dynamics/classifier/models.h"

using namespace mivo;

// `audio` is planar, at a base rate. Writes the features of every decision, the class and the steering values
// of every block, and the output in mono. False if the engine refuses the rate or the layout.
extern "C" int classifier_listen(uint32_t rate, int32_t dialog_amount, uint32_t channels, uint32_t frames,
                                 float* audio, ClassifierFeatures* features, ContentClass* classes,
                                 content_steering_values* steering, float* mono) {
  constexpr uint32_t kBlocksPerDecision = kFramesPerDecision * kSlotsPerFrame / kSlots;

  mivo_vr_init_info_s info{};
  info.sample_rate = rate;
  info.path_mode = kPathNoRenderers;
  std::vector<char> memory(mivo_vr_query_memory(&info)), scratch(mivo_vr_query_scratch(&info));
  mivo_vr_state_s* state = mivo_vr_init(&info, memory.data());
  if (!state) return false;
  mivo_vr_output_mode_set(state, MIVO_VR_MODE_MONO, 0, nullptr);
  mivo_vr_dialog_enhancer_enable_set(state, dialog_amount > 0);
  mivo_vr_dialog_enhancer_amount_set(state, dialog_amount);
  mivo_vr_mi_dialog_enhancer_steering_enable_set(state, 1);

  void* output_channel = nullptr;
  std::vector<void*> input_channels(channels);
  const mivo_vr_pcm_buffer_s input = {channels, 1, MIVO_VR_FORMAT_FLOAT, input_channels.data()};
  const mivo_vr_pcm_buffer_s output = {1, 1, MIVO_VR_FORMAT_FLOAT, &output_channel};

  const uint32_t blocks = frames / kBaseBlockLength;
  uint32_t block = 0;
  for (; block < blocks; ++block) {
    for (size_t channel = 0; channel < channels; ++channel)
      input_channels[channel] = audio + channel * frames + block * kBaseBlockLength;
    output_channel = mono + block * kBaseBlockLength;
    if (!mivo_vr_prepare(state, 1, &input, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0))
      break;
    mivo_vr_process(state, &output, scratch.data());

    const content_classifier_s* classifier = state->modules.classifier;
    if (block > 0 && block % kBlocksPerDecision == 0)
      *features++ = content_classifier_features_get(classifier);
    classes[block] = content_classifier_result_get(classifier).content_class;
    steering[block] = state->chain.steering;
  }
  mivo_vr_close(state);
  return block == blocks;
}
