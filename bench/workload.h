// The engine set-ups and the player that the engine's benchmarks share.
#pragma once

#include <functional>

#include "tests/support/fullest_chain.h"

namespace bench {

using test::programme;

// An engine as the DLL builds it, with the classifier and a committed tuning.
struct Setup {
  mivo_vr_init_info_s info;
  std::function<void(test::Engine&)> configure;
};

// Classifier, leveler, ieq, dialog enhancer, graphic equalizer and regulator, in stereo.
Setup full_dynamics();
Setup headphones(bool leveler, bool upmixer, uint32_t rate = 48000);

// Feeds an engine interleaved floats, one block a call, and allocates nothing while it does.
class Player {
 public:
  Player(test::Engine& engine, const test::Audio& audio);

  void play_block();

  // The processor time that `seconds` of audio take, in seconds.
  double play(double seconds);

  const test::Signal& interleaved() const { return input_; }

 private:
  test::Engine& engine_;
  test::Signal input_;
  test::Signal output_;
  std::vector<void*> from_, to_;
  size_t position_ = 0;
};

// A new engine's processor time for `seconds` of the programme.
double cost(const Setup& setup, uint32_t channels, double seconds);

}  // namespace bench
