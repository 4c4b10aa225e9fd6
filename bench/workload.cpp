/*
 * Builds engine set-ups and measures the processor time that an engine needs to play audio. A
 * measurement makes an engine from the set-up's record, lets the set-up configure it, then gives
 * it to a player that has interleaved the whole input beforehand. Each block goes through prepare,
 * which takes the input and returns the number of outputs, and then process, which is called with
 * that number.
 */
#include "bench/workload.h"

#include <ctime>

#include "tests/support/tuning.h"

namespace bench {
namespace {

constexpr uint32_t kMostOutputs = 10;

mivo_vr_init_info_s with_classifier(mivo_vr_init_info_s info) {
  info.content_classifier_off = 0;
  return info;
}

}  // namespace

Setup full_dynamics() { return {with_classifier(test::speaker_info()), test::enable_dynamics}; }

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
  // The audio is held channel by channel, so with two channels sample 5 is frame 2 of channel 1.
  for (size_t i = 0; i < input_.size(); ++i) input_[i] = audio[i % audio.size()][i / audio.size()];
  for (uint32_t channel = 0; channel < kMostOutputs; ++channel) to_.push_back(&output_[channel]);
}

void Player::play_block() {
  const auto channels = static_cast<uint32_t>(from_.size());
  for (uint32_t channel = 0; channel < channels; ++channel) from_[channel] = &input_[position_ + channel];
  // Wraps between blocks only, so the audio has to last a whole number of blocks.
  position_ = (position_ + size_t{channels} * engine_.block()) % input_.size();

  const uint32_t outputs = engine_.prepare({channels, channels, MIVO_VR_FORMAT_FLOAT, from_.data()});
  if (outputs == 0) throw std::runtime_error("prepare refused the call");
  engine_.process({outputs, outputs, MIVO_VR_FORMAT_FLOAT, to_.data()});
}

double Player::play(double seconds) {
  const std::clock_t start = std::clock();
  // Counts in whole blocks: a remainder shorter than a block is played as a full one.
  for (size_t done = 0; done < engine_.frames(seconds); done += engine_.block()) play_block();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

double cost(const Setup& setup, uint32_t channels, double seconds) {
  test::Engine engine(setup.info);
  setup.configure(engine);
  return Player(engine, programme(channels, engine.rate())).play(seconds);
}

}  // namespace bench
