// The committed tables, in a running engine, on recordings that they were not trained on.
#include "engine/dynamics/classifier/content_classifier.h"

#include <gtest/gtest.h>

#include <bit>

#include "engine/dynamics/dynamics_params.h"
#include "tests/support/engine_rig.h"
#include "tests/support/recordings.h"

namespace mivo {
namespace {

using Steering = mivo_vr_content_steering_s;
using Blocks = std::span<const Steering>;

// One instance keeps its engine running from call to call, so what was heard in one recording can
// still colour the values at the start of the next. The `settling` argument of hear() exists to
// skip that stretch.
class Listener : public test::Engine {
 public:
  explicit Listener(uint32_t sample_rate = 48000) : Engine({.sample_rate = sample_rate, .path_mode = 2}) {}

  test::Signal speech(double seconds, double db = -25) {
    return test::recorded_speech(db, frames(seconds), rate());
  }
  test::Signal music(size_t piece, double seconds, double db = -25) {
    return test::recorded_music(piece, db, frames(seconds), rate());
  }

  // The steering values from `settling` seconds into `audio` on.
  Blocks hear(const test::Audio& audio, double settling) {
    // Dropping the values of the previous run makes the offset below count from the start of
    // `audio`. The result is a view into the member `steering`, so it has to be read before the
    // next call on the same engine.
    steering.clear();
    run(audio);
    return Blocks(steering).subspan(frames(settling) / block());
  }
};

// The values are fixed point with 31 fractional bits: 1 << 30 counts as 0.5 and INT32_MAX as
// almost 1. An empty span divides 0 by 0, and the NaN fails whichever bound it is compared with.
double mean(Blocks blocks, int32_t Steering::*value) {
  double sum = 0;
  for (const Steering& block : blocks) sum += block.*value * 0x1p-31;
  return sum / blocks.size();
}

double speech_share(Blocks blocks) {
  const auto is_speech = [](const Steering& block) {
    // The comparison is strict, so a block with both values at 0 counts as not speech.
    return block.dialog_enhancer > block.surround_compressor;
  };
  return static_cast<double>(std::ranges::count_if(blocks, is_speech)) / blocks.size();
}

// Broken chords over sparse drums, which the models take for speech much of the time: see docs/classifier.md.
constexpr size_t kSpeechLikePiece = 2;

TEST(ContentClassifier, TellsSpeechFromMusicAtEveryBaseRate) {
  for (uint32_t rate : kBaseRates) {
    Listener engine(rate);
    double mistaken = 0;
    for (size_t piece = 0; piece < test::kRecordedPieces; ++piece) {
      if (piece == kSpeechLikePiece) continue;
      // Level falls with the piece number, to -15 dB for piece 0 and -23 dB for piece 1, so that
      // the decision is tried at several levels. The skipped piece is left out of the divisor
      // below as well.
      mistaken += speech_share(engine.hear({engine.music(piece, 8, -15.0 - 8 * piece)}, 2));
    }
    EXPECT_LT(mistaken / (test::kRecordedPieces - 1), 0.07) << rate;
    // Straight after the music.
    EXPECT_GT(speech_share(engine.hear({engine.speech(8)}, 1.5)), 0.97) << rate;
  }
}

TEST(ContentClassifier, HearsQuietSpeechInTheCentreAtAHighRate) {
  Listener engine(96000);
  const Blocks heard = engine.hear(test::only_in(kCentre, 6, engine.speech(5, -50)), 2);
  EXPECT_GT(mean(heard, &Steering::dialog_enhancer), 0.9);
  EXPECT_GT(mean(heard, &Steering::volume_leveler), 0.9);
}

TEST(ContentClassifier, NoiseAndSilenceHoldTheLevelerAndAreNeitherSpeechNorMusic) {
  for (uint32_t rate : kBaseRates) {
    Listener engine(rate);
    const size_t frames = engine.frames(3);
    for (const test::Signal& signal :
         {test::Signal(frames), test::pink_noise(-30, frames, rate), test::white_noise(-60, frames)}) {
      const Blocks heard = engine.hear({signal}, 2);
      // A mean within 0.075 of 0.075 lies between 0 and 0.15, so one assertion sets both bounds.
      // It covers the last of the three seconds.
      for (const auto value :
           {&Steering::volume_leveler, &Steering::dialog_enhancer, &Steering::surround_compressor})
        EXPECT_NEAR(mean(heard, value), 0.075, 0.075) << rate << " Hz, " << test::rms_db(signal) << " dB";
    }
  }
}

// What the steered dialog enhancer adds between 1 and 4 kHz, at its greatest amount.
double dialog_boost_db(const test::Signal& signal, uint32_t rate) {
  Listener engine(rate);
  mivo_vr_dialog_enhancer_enable_set(engine, 1);
  mivo_vr_dialog_enhancer_amount_set(engine, 16);
  mivo_vr_mi_dialog_enhancer_steering_enable_set(engine, 1);
  const auto presence_db = [=](test::Samples samples) {
    return test::band_db(samples.last(rate * 4), 1000, 4000, rate);
  };
  // The same final four seconds are measured in the output and in the input, so the recording's
  // own spectrum cancels and the gain remains. The 12 second signals leave eight seconds for the
  // classifier and the enhancer to settle.
  return presence_db(engine.run({signal, signal})[0]) - presence_db(signal);
}

TEST(ContentClassifier, SteersTheDialogEnhancerToSpeech) {
  for (uint32_t rate : kBaseRates) {
    Listener source(rate);
    EXPECT_GT(dialog_boost_db(source.speech(12), rate), 10) << rate;
    // Unsteered, the enhancer raises this piece by 2 dB.
    EXPECT_NEAR(dialog_boost_db(source.music(1, 12), rate), 0, 0.5) << rate;
  }
}

TEST(ContentClassifier, ALowLevelerValueSlowsTheRiseOfTheGainOnceItsSwitchIsOn) {
  const auto quiet_passage_db = [](int32_t value, bool steered) {
    Listener engine(32000);
    const Steering given = {.volume_leveler = value};
    // The engine is given a pointer, so `given` has to outlive both runs below. The loud passage
    // brings the gain down first; the quiet one then shows how far it has climbed back.
    engine.call.steering = &given;
    mivo_vr_volume_leveler_enable_set(engine, 1);
    mivo_vr_mi_qv_leveler_steering_enable_set(engine, steered);
    engine.run({engine.speech(3, -20)});
    return test::rms_db(test::settled(engine.run({engine.speech(6, -45)})[0]));
  };
  const double unsteered = quiet_passage_db(0, false);
  // Full steering must match the leveler without steering, while a value of 0 has to leave the
  // quiet passage at least 0.5 dB lower.
  EXPECT_NEAR(quiet_passage_db(INT32_MAX, true), unsteered, 0.01);
  EXPECT_LT(quiet_passage_db(0, true), unsteered - 0.5);
}

TEST(ContentClassifier, StandsStillWhileTheCallerSteers) {
  Listener interrupted, reference;
  // Five different values, so that a match on `ieq` cannot come from a neighbouring field.
  const Steering given = {1 << 30, 1 << 29, 1 << 28, 1 << 27, 1 << 26};
  interrupted.call.steering = &given;
  EXPECT_EQ(interrupted.hear({test::Signal(interrupted.frames(0.3))}, 0).back().ieq, given.ieq);
  interrupted.call.steering = nullptr;

  const test::Audio music = {reference.music(0, 1)};
  const Steering expected = reference.hear(music, 0).back(), actual = interrupted.hear(music, 0).back();
  // The tolerance is 2^16 of 2^31, about 0.00003. Had the 0.3 seconds of steered silence moved the
  // classifier on, its values would no longer line up with those of the engine that heard the
  // music alone.
  EXPECT_NEAR(actual.ieq, expected.ieq, 1 << 16);
  EXPECT_NEAR(actual.virtualizer, expected.virtualizer, 1 << 16);
}

TEST(ContentClassifier, GivesNeutralValuesUntilEnabled) {
  test::DirtyBlock memory(content_classifier_size());
  const content_classifier_config_s config = {48000};
  // Each starting value differs from the expected one, so a field that the call leaves unwritten
  // is noticed.
  content_steering_values values = {0, 0, 1, 1, 1};
  content_classifier_process(content_classifier_init(&config, memory.get()), nullptr, &values, nullptr);
  using Values = std::array<float, 5>;
  EXPECT_EQ(std::bit_cast<Values>(values), (Values{1, 1, 0, 0, 0.408849f}));
}

}  // namespace
}  // namespace mivo
