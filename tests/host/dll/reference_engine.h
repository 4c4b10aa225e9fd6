// An engine that is driven directly, to say what must come out of the DLL.
#pragma once

#include <algorithm>
#include <utility>

#include "tests/support/engine_rig.h"
#include "tests/support/tuning.h"

namespace test {

// As the DLL builds it for an endpoint without any key.
inline mivo_vr_init_info_s WithClassifier(mivo_vr_init_info_s info = speaker_info()) {
  info.content_classifier_off = 0;
  return info;
}

class ReferenceEngine : public Engine {
 public:
  explicit ReferenceEngine(const mivo_vr_init_info_s& info = WithClassifier()) : Engine(info) {
    mivo_vr_listener_z_distance_set(*this, 300);
  }

  // The words of an output-mode record.
  void SetOutputMode(const std::vector<int32_t>& record) {
    mivo_vr_output_mode_set(*this, record[0], record[1], record[2] ? &record[3] : nullptr);
  }

  // With the block by which the wrapper lags.
  Audio Play(const Audio& input) { return Delayed(run(input), block()); }

  static Audio Delayed(Audio audio, size_t frames) {
    for (Signal& signal : audio) {
      signal.insert(signal.begin(), frames, 0.0f);
      signal.resize(signal.size() - frames);
    }
    return audio;
  }
};

// Windows' 7.1 has the back pair at 4 and 5 and the side pair at 6 and 7, the engine the other way round.
inline Audio ExchangePairs(Audio audio) {
  std::swap(audio[4], audio[6]);
  std::swap(audio[5], audio[7]);
  return audio;
}

// The output-mode record that gives each of the first `channels` channels of 5.1 an output of its own.
inline std::vector<int32_t> FirstChannelsOfSix(int32_t channels) {
  std::vector<int32_t> record = {MIVO_VR_MODE_5_1, channels, 6 * channels};
  for (int32_t row = 0; row < 6; ++row) {
    for (int32_t output = 0; output < channels; ++output) record.push_back(row == output ? 16384 : 0);
  }
  return record;
}

}  // namespace test
