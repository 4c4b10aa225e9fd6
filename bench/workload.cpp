#include "bench/workload.h"

#include <cmath>
#include <ctime>
#include <map>

#include "tests/support/tuning.h"

namespace bench {
namespace {

constexpr uint32_t kMostOutputs = 10;

test::Audio compose(uint32_t channels, uint32_t rate) {
  const size_t frames = size_t{3} * rate / 1024 * 1024;
  test::Signal shared = test::band_noise(200, 4000, -22, frames, rate);
  for (size_t i = 0; i < frames; ++i) shared[i] *= static_cast<float>(std::abs(std::sin(12.0 * i / rate)));
  for (double hz : {55, 220, 277, 330}) {
    const test::Signal note = test::sine(hz, -28, frames, rate);
    for (size_t i = 0; i < frames; ++i) shared[i] += note[i];
  }

  test::Audio audio;
  for (uint32_t channel = 0; channel < channels; ++channel) {
    test::Signal& signal = audio.emplace_back(test::pink_noise(-24, frames, rate, 2 + channel));
    for (size_t i = 0; i < frames; ++i)
      signal[i] = (signal[i] + shared[i]) * static_cast<float>(1 + 0.7 * std::sin(2.1 * i / rate));
  }
  return audio;
}

mivo_vr_init_info_s with_classifier(mivo_vr_init_info_s info) {
  info.content_classifier_off = 0;
  return info;
}

}  // namespace

const test::Audio& programme(uint32_t channels, uint32_t rate) {
  static std::map<std::pair<uint32_t, uint32_t>, test::Audio> made;
  test::Audio& audio = made[{channels, rate}];
  if (audio.empty()) audio = compose(channels, rate);
  return audio;
}

Setup full_dynamics(uint32_t rate) {
  const auto configure = [](test::Engine& engine) {
    for (auto enable :
         {mivo_vr_volume_leveler_enable_set, mivo_vr_ieq_enable_set, mivo_vr_dialog_enhancer_enable_set,
          mivo_vr_graphic_equalizer_enable_set, mivo_vr_regulator_speaker_dist_enable_set,
          mivo_vr_mi_ieq_steering_enable_set, mivo_vr_mi_qv_leveler_steering_enable_set,
          mivo_vr_mi_dialog_enhancer_steering_enable_set}) {
      enable(engine, 1);
    }
    mivo_vr_dialog_enhancer_amount_set(engine, 8);
    mivo_vr_dialog_enhancer_ducking_set(engine, 4);
    const uint32_t hz[] = {100, 1000, 10000};
    const int32_t gains[] = {48, -16, 32};
    mivo_vr_graphic_equalizer_bands_set(engine, 3, hz, gains);
  };
  return {with_classifier(test::speaker_info(rate)), configure};
}

Setup headphones(bool leveler, bool upmixer, uint32_t rate) {
  const auto configure = [=](test::Engine& engine) {
    engine.set_mode(MIVO_VR_MODE_HEADPHONES);
    mivo_vr_volume_leveler_enable_set(engine, leveler);
    mivo_vr_surround_decoder_enable_set(engine, upmixer);
  };
  return {with_classifier(test::headphone_info(rate)), configure};
}

Player::Player(test::Engine& engine, const test::Audio& audio)
    : engine_(engine),
      input_(audio.size() * audio[0].size()),
      output_(kMostOutputs * engine.block()),
      from_(audio.size()) {
  for (size_t i = 0; i < input_.size(); ++i) input_[i] = audio[i % audio.size()][i / audio.size()];
  for (uint32_t channel = 0; channel < kMostOutputs; ++channel) to_.push_back(&output_[channel]);
}

void Player::play_block() {
  const auto channels = static_cast<uint32_t>(from_.size());
  for (uint32_t channel = 0; channel < channels; ++channel) from_[channel] = &input_[position_ + channel];
  position_ = (position_ + size_t{channels} * engine_.block()) % input_.size();

  const uint32_t outputs = engine_.prepare({channels, channels, MIVO_VR_FORMAT_FLOAT, from_.data()});
  if (outputs == 0) throw std::runtime_error("prepare refused the call");
  engine_.process({outputs, outputs, MIVO_VR_FORMAT_FLOAT, to_.data()});
}

double Player::play(double seconds) {
  const std::clock_t start = std::clock();
  for (size_t done = 0; done < engine_.frames(seconds); done += engine_.block()) play_block();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

double cost(const Setup& setup, uint32_t channels, double seconds) {
  test::Engine engine(setup.info);
  setup.configure(engine);
  return Player(engine, programme(channels, engine.rate())).play(seconds);
}

}  // namespace bench
