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

// The loudest 5 ms above 10 kHz, in steps of 1 ms, over all channels.
double LoudestHighs(const Audio& audio, size_t first, size_t end, double rate) {
  const auto window = static_cast<size_t>(rate / 200), step = static_cast<size_t>(rate / 1000);
  double loudest = -400;
  for (const Signal& channel : audio) {
    for (size_t at = first; at + window <= end; at += step)
      loudest = std::max(loudest, band_db(Samples(channel).subspan(at, window), 10000, rate / 2, rate));
  }
  return loudest;
}

// A restart while a tone plays, heard as a host hears it: silent for the latency, while the restarted engine
// takes the tone in, then faded in over four blocks. Nothing of the restart may sound above 10 kHz, where the
// tone itself has only the chain's faint residual: a room that is empty again must not ring with a click.
TEST(Restart, WhileAToneKeepsPlayingItAddsNoBurstOfHighs) {
  constexpr uint32_t modes[] = {MIVO_VR_MODE_STEREO, MIVO_VR_MODE_5_1, MIVO_VR_MODE_HEADPHONES,
                                MIVO_VR_MODE_HEADPHONES_HEIGHTS, MIVO_VR_MODE_STEREO_SPEAKERS};
  for (const uint32_t rate : kRates) {
    for (const uint32_t mode : modes) {
      // Two channels into 5.1 are upmixed: its decoder starts again too.
      for (const uint32_t channels : {2u, 6u}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode << ", " << channels << " channels");
        const bool ears = mode == MIVO_VR_MODE_HEADPHONES || mode == MIVO_VR_MODE_HEADPHONES_HEIGHTS;
        Engine engine(ears ? headphone_info(rate) : speaker_info(rate));
        engine.set_mode(mode);
        const size_t half = engine.frames(0.3);
        const Signal tone = sine(1000, -20, 4 * half, rate);
        const auto part = [&](size_t index) {
          return Audio(channels, Signal(tone.begin() + index * half, tone.begin() + (index + 1) * half));
        };
        engine.run(part(0));
        const Audio before = engine.run(part(1));
        mivo_vr_restart(engine);
        Audio after = engine.run(part(2));
        const size_t fade = 4 * engine.block();
        for (Signal& channel : after) {
          for (size_t i = 0; i < channel.size(); ++i) {
            const size_t into = i < engine.latency() ? 0 : std::min(i - engine.latency(), fade);
            channel[i] *= static_cast<float>(into) / static_cast<float>(fade);
          }
        }
        const double steady = LoudestHighs(before, before[0].size() / 2, before[0].size(), rate);
        EXPECT_LT(steady, -90);
        EXPECT_LT(LoudestHighs(after, 0, after[0].size(), rate), steady + 20);
      }
    }
  }
}

}  // namespace
}  // namespace test
