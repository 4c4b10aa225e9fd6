// Control threads against the real-time thread.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <thread>

#include "engine/core/state.h"
#include "tests/support/fullest_chain.h"
#include "tests/support/object_scene.h"
#include "tests/support/random_settings.h"

namespace test {
namespace {

// If the audio calls waited for the lock, this test would never end, since the lock is released
// only after they have returned.
TEST(CommitThreads, AHeldLockDelaysTheSettingsAndNeverTheAudio) {
  Engine engine;
  // Set before the other thread takes the lock, so the gain of -96 / 16 = -6 dB is pending while
  // the audio runs.
  mivo_vr_system_gain_set(engine, -96);
  const auto gain_db = [&](uint32_t channels) {
    const Audio input = only_in(0, channels, white_noise(-30, 4096));
    return db_from_amplitude(match(settled(engine.run(input)[0]), settled(input[0]), engine.latency()).gain);
  };

  std::latch held(1), release(1);
  std::thread setter([&] {
    const mivo::ScopedStateLock lock(static_cast<mivo_vr_state_s*>(engine)->lock);
    held.count_down();
    release.wait();
  });
  // Without this wait the first run could come before the lock is taken and already apply the
  // gain.
  held.wait();
  // These checks must not return early: destroying a thread that is still joinable terminates the
  // program.
  EXPECT_NEAR(gain_db(2), 0, 0.05);
  // A change of layout, too, goes ahead under the held lock, still with the old gain.
  EXPECT_NEAR(gain_db(6), 0, 0.05);
  EXPECT_EQ(engine.prepare({40, 1, MIVO_VR_FORMAT_FLOAT, nullptr}), 0u);
  release.count_down();
  setter.join();
  EXPECT_NEAR(gain_db(6), -6, 0.05);
}

void control(const std::stop_token& stop, mivo_vr_state_s* state, uint32_t seed, std::atomic<int>* calls) {
  std::mt19937 random(seed);
  for (; !stop.stop_requested(); calls->fetch_add(1, std::memory_order_relaxed)) {
    random() % 64 == 0 ? mivo_vr_reset(state) : call_any_setter(state, random);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

// Plays stereo, 5.1 and objects until `mode` has had its share of each; the control threads set modes too.
void play_mode(Engine& engine, uint32_t mode) {
  constexpr int kBlocksOfEach = 8;
  const ObjectScene scene(kFullestObjects);
  Audio in = uncorrelated_noise(kFullestObjects, -20, 256), out(10, Signal(256));
  std::vector<void*> from, to;
  for (Signal& signal : in) from.push_back(signal.data());
  for (Signal& signal : out) to.push_back(signal.data());

  // Eight blocks of each of the three inputs. A block counts only if `mode` was the active one,
  // since a control thread may have set another in between.
  for (int played = 0; played < 3 * kBlocksOfEach;) {
    const int input = played / kBlocksOfEach;
    set_any_mode(engine, mode);
    engine.call.object_metadata = input == 2 ? &scene.frame : nullptr;
    const uint32_t outputs =
        engine.prepare({input == 0 ? 2 : kFullestObjects, 1, MIVO_VR_FORMAT_FLOAT, from.data()});
    const bool is_in_mode = static_cast<mivo_vr_state_s*>(engine)->params.output.active.mode == mode;
    // A mode set by a control thread may be refused, and then there is nothing to process.
    if (outputs == 0) continue;
    engine.process({outputs, 1, MIVO_VR_FORMAT_FLOAT, to.data()});
    ASSERT_LE(peak(out), 1.0) << "mode " << mode;
    played += is_in_mode;
  }
}

TEST(CommitThreads, SettersGettersAndResetRunBesideTheAudioOfEveryMode) {
  for (const bool extended_bed : {false, true}) {
    const mivo_vr_init_info_s info = fullest_info(48000, extended_bed);
    Engine engine(info);
    enable_every_module(engine);
    mivo_vr_state_s* state = engine;
    std::atomic<int> calls = 0;
    // Declared after the engine and the counter, so both threads are stopped and joined before
    // what they use is destroyed.
    const std::jthread first(control, state, 1, &calls), second(control, state, 2, &calls);
    do {
      for (const uint32_t mode : served_modes(info)) play_mode(engine, mode);
    } while (calls.load(std::memory_order_relaxed) < 3000);
  }
}

}  // namespace
}  // namespace test
