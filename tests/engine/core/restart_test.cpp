// A restart leaves nothing of the audio before it, and every setting as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/engine_rig.h"
#include "tests/support/signals.h"
#include "tests/support/tuning.h"

namespace test {
namespace {

// Whole blocks: of silence after the restart, and of new audio.
constexpr size_t kQuiet = 94 * 256, kFresh = 18 * 256;

struct Configuration {
  const char* name;
  mivo_vr_init_info_s info;
  uint32_t mode;
  bool leveler = false;
  bool likeNew = true;  // plays new audio as a fresh engine would
};

// The modules that keep audio longest: the generator's four blocks, the room, the leveler's memory.
std::vector<Configuration> Configurations() {
  mivo_vr_init_info_s bass = speaker_info();
  bass.harmonic_bass_on = 1;
  return {{"harmonic bass", bass, MIVO_VR_MODE_STEREO},
          {"headphones", headphone_info(), MIVO_VR_MODE_HEADPHONES},
          {"leveler", speaker_info(), MIVO_VR_MODE_STEREO, true},
          // Its virtualizers settle otherwise than new ones; here only the forgetting counts.
          {"speaker pairs", speaker_info(), MIVO_VR_MODE_SPEAKER_PAIRS, false, false},
          {"5.1", plain_info(48000, 1), MIVO_VR_MODE_5_1}};
}

TEST(Restart, SilenceAfterItStaysSilentAndTheSettingsStay) {
  for (const Configuration& setup : Configurations()) {
    SCOPED_TRACE(setup.name);
    const auto render = [&](bool restart) {
      Engine engine(setup.info);
      engine.set_mode(setup.mode);
      mivo_vr_harmonic_bass_mode_set(engine, 3);
      mivo_vr_volume_leveler_enable_set(engine, setup.leveler);
      mivo_vr_volume_leveler_amount_set(engine, 10);
      engine.run(uncorrelated_noise(6, -10, 48000));
      if (restart) mivo_vr_restart(engine);
      Audio after = engine.run(Audio(6, Signal(kQuiet)));
      const Audio fresh = engine.run(uncorrelated_noise(6, -20, kFresh));
      for (size_t channel = 0; channel < after.size(); ++channel)
        after[channel].insert(after[channel].end(), fresh[channel].begin(), fresh[channel].end());
      return after;
    };
    const Audio kept = render(false), restarted = render(true);
    double held = 0, left = 0;
    for (size_t channel = 0; channel < kept.size(); channel += 2) {
      held = std::max(held, peak(Samples(kept[channel]).first(kQuiet)));
      left = std::max(left, peak(Samples(restarted[channel]).first(kQuiet)));
    }
    EXPECT_GT(db_from_amplitude(held), -90) << "nothing to forget";
    EXPECT_EQ(left, 0);
    if (!setup.likeNew) continue;

    // A fresh engine with the same settings plays new audio as the restarted one does, once the generator's
    // notes, which the restart cleared, have formed again.
    Engine fresh(setup.info);
    fresh.set_mode(setup.mode);
    mivo_vr_harmonic_bass_mode_set(fresh, 3);
    mivo_vr_volume_leveler_enable_set(fresh, setup.leveler);
    mivo_vr_volume_leveler_amount_set(fresh, 10);
    fresh.run(Audio(6, Signal(kQuiet)));
    const Audio expected = fresh.run(uncorrelated_noise(6, -20, kFresh));
    for (size_t channel = 0; channel < expected.size(); ++channel) {
      double difference = 0;
      for (size_t i = 0; i < expected[channel].size(); ++i)
        difference =
            std::max(difference, std::abs(double{restarted[channel][kQuiet + i]} - expected[channel][i]));
      EXPECT_LT(db_from_amplitude(difference), -60) << channel;
    }
  }
}

}  // namespace
}  // namespace test
