// Drives an engine through its public interface, the way a host does.
#pragma once

#include <algorithm>
#include <stdexcept>

#include "engine/mivo_vr.h"
#include "tests/support/dirty_block.h"
#include "tests/support/signals.h"

namespace test {

inline constexpr uint32_t kRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};

constexpr uint32_t block_length(uint32_t rate) { return rate <= 48000 ? 256 : rate <= 96000 ? 512 : 1024; }

// The smallest engine that serves a path mode: no classifier, no renderers.
inline mivo_vr_init_info_s plain_info(uint32_t rate = 48000, uint32_t path_mode = 0) {
  return {.sample_rate = rate, .content_classifier_off = 1, .path_mode = path_mode};
}

class Engine {
 public:
  // The optional arguments of every following prepare.
  struct Call {
    const side_metadata_frame_s* object_metadata = nullptr;
    uint32_t metadata_offset = 0;
    const mivo_vr_content_steering_s* steering = nullptr;
    const int32_t* downmix_levels = nullptr;
    const int32_t* head_orientation = nullptr;
    uint32_t height_layout = 0;
    const mivo_vr_drc_metadata_s* drc_metadata = nullptr;
    const mivo_vr_channel_map_s* channel_map = nullptr;
    int32_t trim = 0;
  } call;

  // What each call of process returned.
  std::vector<mivo_vr_content_steering_s> steering;

  explicit Engine(const mivo_vr_init_info_s& info = plain_info(), uint8_t fill = 0xFF)
      : rate_(info.sample_rate),
        persistent_(mivo_vr_query_memory(&info), fill),
        scratch_(mivo_vr_query_scratch(&info), fill),
        state_(mivo_vr_init(&info, persistent_.get())) {
    if (!state_) throw std::runtime_error("init refused the configuration");
  }
  ~Engine() { mivo_vr_close(state_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Stands in for the state in any setter or getter.
  operator mivo_vr_state_s*() const { return state_; }

  uint32_t rate() const { return rate_; }
  uint32_t block() const { return block_length(rate_); }
  size_t latency() const { return size_t{2} * block(); }

  // A duration in frames, rounded up to whole blocks.
  size_t frames(double seconds) const {
    return (static_cast<size_t>(seconds * rate_) + block() - 1) / block() * block();
  }

  void set_mode(uint32_t mode) { mivo_vr_output_mode_set(state_, mode, 0, nullptr); }

  uint32_t prepare(const mivo_vr_pcm_buffer_s& input, uint32_t blocks = 1) {
    return mivo_vr_prepare(state_, blocks * block() / 256, &input, call.object_metadata, call.metadata_offset,
                           call.steering, call.downmix_levels, call.head_orientation, call.height_layout,
                           call.drc_metadata, call.channel_map, call.trim);
  }

  mivo_vr_content_steering_s process(const mivo_vr_pcm_buffer_s& output) {
    return mivo_vr_process(state_, &output, scratch_.get());
  }

  // Processes the whole blocks of `input`. The output is not shifted back by the latency.
  Audio run(const Audio& input, uint32_t blocks_per_call = 1) {
    const size_t step = size_t{blocks_per_call} * block();
    const size_t length = input.at(0).size() / step * step;
    Audio output;
    std::vector<void*> in, out;
    for (size_t start = 0; start < length; start += step) {
      const uint32_t channels = prepare(describe(input, start, in), blocks_per_call);
      if (channels == 0) throw std::runtime_error("prepare refused the call");
      if (channels > output.size()) output.resize(channels, Signal(length));
      steering.push_back(process(describe(output, start, out)));
    }
    return output;
  }

 private:
  static mivo_vr_pcm_buffer_s describe(const Audio& audio, size_t start, std::vector<void*>& pointers) {
    pointers.clear();
    for (const Signal& signal : audio) pointers.push_back(const_cast<float*>(signal.data() + start));
    return {static_cast<uint32_t>(audio.size()), 1, MIVO_VR_FORMAT_FLOAT, pointers.data()};
  }

  uint32_t rate_;
  DirtyBlock persistent_;
  DirtyBlock scratch_;
  mivo_vr_state_s* state_;
};

}  // namespace test
