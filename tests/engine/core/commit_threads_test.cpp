// Control threads against the real-time thread.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <thread>

#include "engine/core/state.h"
#include "tests/support/engine_rig.h"
#include "tests/support/random_settings.h"

namespace test {
namespace {

TEST(CommitThreads, AHeldLockDelaysTheSettingsAndNeverTheAudio) {
  Engine engine;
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
  held.wait();
  EXPECT_NEAR(gain_db(2), 0, 0.05);
  EXPECT_NEAR(gain_db(6), 0, 0.05);
  EXPECT_EQ(engine.prepare({40, 1, MIVO_VR_FORMAT_FLOAT, nullptr}), 0u);
  release.count_down();
  setter.join();
  EXPECT_NEAR(gain_db(6), -6, 0.05);
}

TEST(CommitThreads, SettersAndGettersRunBesideTheAudio) {
  Engine engine(mivo_vr_init_info_s{.sample_rate = 48000, .harmonic_bass_on = 1});
  std::atomic<int> changes = 0;
  const auto control = [&](std::stop_token stop, uint32_t seed) {
    std::mt19937 random(seed);
    for (; !stop.stop_requested(); changes.fetch_add(1, std::memory_order_relaxed)) {
      call_any_setter(engine, random);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  };
  const std::jthread first(control, 1), second(control, 2);

  Audio in = uncorrelated_noise(6, -20, 256), out(10, Signal(256));
  std::vector<void*> from, to;
  for (Signal& signal : in) from.push_back(signal.data());
  for (Signal& signal : out) to.push_back(signal.data());
  for (int block = 0; block < 300 || changes.load(std::memory_order_relaxed) < 3000; ++block) {
    const uint32_t outputs = engine.prepare({block / 20 % 2 ? 6u : 2u, 1, MIVO_VR_FORMAT_FLOAT, from.data()});
    if (outputs > 0) engine.process({outputs, 1, MIVO_VR_FORMAT_FLOAT, to.data()});
    ASSERT_LE(peak(out), 1.0);
  }
}

}  // namespace
}  // namespace test
