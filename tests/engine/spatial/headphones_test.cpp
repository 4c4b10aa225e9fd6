// Output modes 8 and 9 with the committed tuning, heard through the whole engine.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/core/base/geometry.h"
#include "tests/support/ear_cues.h"
#include "tests/support/engine_rig.h"
#include "tests/support/measured_head.h"
#include "tests/support/tuning.h"

namespace {

using namespace mivo;
using namespace test;

// Head angles are given to the engine in steps of 1/128 degree.
constexpr int32_t kDegree = 128;
constexpr double kImpulseDb = -20;

// An engine in a headphone mode with the surround decoder off, so that a test hears only the
// channels it feeds. The tests run one channel at a time through response, and cues reduces the
// result to levels and a lag between the ears.
struct Headphones : Engine {
  explicit Headphones(uint32_t mode = MIVO_VR_MODE_HEADPHONES, uint32_t rate = 48000)
      : Engine(headphone_info(rate, 1)) {
    set_mode(mode);
    mivo_vr_surround_decoder_enable_set(*this, 0);
  }

  Audio response(uint32_t channel, uint32_t channels, size_t blocks = 3) {
    const auto height = static_cast<float>(amplitude_from_db(kImpulseDb));
    return run(only_in(channel, channels, impulse(height, blocks * block())));
  }

  EarCues cues(uint32_t channel, uint32_t channels) {
    // Cuts out the direct sound, then takes the impulse's level and the constant headphone gain
    // off again, so that the levels compare directly with the measured head.
    return ear_cues(direct_sound(response(channel, channels), latency(), rate()), rate(),
                    -kImpulseDb - kHeadphoneEarDb);
  }
};

// Positive azimuths lie to the left. The reference is always taken at 48 kHz, whatever the
// engine's rate.
void expect_heard_at(const EarCues& cues, int azimuth) {
  const EarCues measured = ear_cues(head_response(azimuth), 48000);
  EXPECT_LT(largest_cue_error_db(cues, measured), 3) << azimuth;
  EXPECT_NEAR(cues.right_lag_us, measured.right_lag_us, 100) << azimuth;
}

// The yaw, pitch and roll from which the centre channel lies in a direction.
std::array<int32_t, 3> head_orientation_for(const MeasuredDirection& direction) {
  constexpr double kRadians = std::numbers::pi / 180;
  const double azimuth = direction.azimuth * kRadians, elevation = direction.elevation * kRadians;
  const double front = std::cos(azimuth) * std::cos(elevation),
               left = std::sin(azimuth) * std::cos(elevation);
  const auto angle = [](double radians) { return static_cast<int32_t>(radians / kRadians * kDegree); };
  return {angle(std::asin(left)), angle(std::atan2(-std::sin(elevation), front)), 0};
}

TEST(Headphones, TheDirectSoundFollowsTheMeasuredHeadAllRound) {
  // Collects errors over the whole sphere, as floats so that rms_db can take them, and limits
  // their rms instead of each single error.
  Signal levels, level_differences, lags;
  const auto note = [](Signal& errors, double error) { errors.push_back(static_cast<float>(error)); };
  for (const MeasuredDirection& direction : measured_directions()) {
    Headphones engine;
    const auto head = head_orientation_for(direction);
    // The engine keeps only a pointer, so `head` has to live until the cues are taken.
    engine.call.head_orientation = head.data();
    const EarCues heard = engine.cues(kCentre, 6), &measured = direction.cues;
    for (size_t octave = 0; octave < kCueOctaves.size(); ++octave) {
      for (const uint32_t ear : {kLeft, kRight})
        note(levels, heard.levels_db[ear][octave] - measured.levels_db[ear][octave]);
      note(level_differences, heard.level_difference_db(octave) - measured.level_difference_db(octave));
    }
    // Lags are compared at ear level only.
    if (direction.elevation == 0) note(lags, heard.right_lag_us - measured.right_lag_us);
  }
  // Makes sure that the table really supplied its ear-level directions, since the limits below say
  // little about a few values.
  ASSERT_EQ(lags.size(), 37u);
  // Turning the dB figure back into an amplitude gives the plain rms, in dB or microseconds like
  // the errors.
  const auto rms = [](const Signal& errors) { return amplitude_from_db(rms_db(errors)); };
  EXPECT_LT(rms(levels), 1.5);
  EXPECT_LT(rms(level_differences), 2);
  EXPECT_LT(rms(lags), 60);
}

TEST(Headphones, EachChannelHasTheCuesOfItsDirection) {
  // The layout matters as well as the channel: the left surround lies at 90 degrees among eight
  // channels but at 135 among six.
  const struct {
    uint32_t channels, channel;
    int azimuth;
  } cases[] = {{8, kLeft, 45},         {8, kRight, -45},    {8, kCentre, 0},
               {8, kLeftSurround, 90}, {8, kLeftBack, 135}, {8, kRightSurround, -90},
               {8, kRightBack, -135},  {2, kRight, -45},    {6, kLeftSurround, 135}};
  for (const auto& [channels, channel, azimuth] : cases)
    expect_heard_at(Headphones().cues(channel, channels), azimuth);
}

TEST(Headphones, HigherRatesSoundAlikeAndKeepTheirTopOctave) {
  for (const uint32_t rate : {96000u, 192000u}) {
    expect_heard_at(Headphones(MIVO_VR_MODE_HEADPHONES, rate).cues(kLeftSurround, 8), 90);

    // Bass extraction adds channels that have no upper bins.
    Headphones engine(MIVO_VR_MODE_HEADPHONES, rate);
    mivo_vr_bass_extraction_enable_set(engine, 1);
    // A 30 kHz tone exists only at these higher rates. It must keep its level on its own side and
    // hardly reach the other.
    const Audio out = engine.run(only_in(kRight, 2, sine(30000, -30, engine.frames(0.05), rate)));
    EXPECT_NEAR(rms_db(settled(out[kRight])), -30, 6);
    EXPECT_LT(rms_db(settled(out[kLeft])), -40);
  }
}

// The head turns away under a fixed source: with a yaw of 30 degrees to the right, the centre is
// heard 30 degrees to the left.
TEST(Headphones, SourcesStayInTheRoomWhenTheHeadTurns) {
  // A positive yaw turns the head to the right.
  for (const int yaw : {30, -60, 180}) {
    Headphones engine;
    const int32_t head[] = {yaw * kDegree, 0, 0};
    engine.call.head_orientation = head;
    expect_heard_at(engine.cues(kCentre, 6), yaw);
  }
}

TEST(Headphones, ATurningHeadMakesNoClick) {
  // A brisk turn, and a tracker that jumps.
  for (const auto& [degrees, blocks_per_step] : {std::pair(1, 1), std::pair(90, 30)}) {
    Headphones engine;
    int32_t head[3] = {};
    engine.call.head_orientation = head;
    const uint32_t step = blocks_per_step * engine.block();
    const Signal tone = sine(500, -20, 60 * engine.block(), 48000);
    Signal left;
    // Changing `head` in place is enough, because the engine reads it through the pointer. The 60
    // blocks make 60 steps of one degree, or two halves with a single jump of 90 degrees between
    // them. The step has to divide the tone's length, or the iterator would miss the end.
    for (auto start = tone.begin(); start != tone.end(); start += step, head[0] += degrees * kDegree) {
      const Signal played = engine.run(only_in(kCentre, 6, Signal(start, start + step)))[kLeft];
      left.insert(left.end(), played.begin(), played.end());
    }
    // A click would spread far above the 500 Hz tone, so the band from 1500 Hz up must stay 60 dB
    // below the whole.
    EXPECT_LT(band_db(left, 1500, 20000, 48000), rms_db(left) - 60) << degrees;
  }
}

// The heights are the last two channels, so channels - 2 is the top left. The expected 525 us lies
// midway between the two measured lags.
TEST(Headphones, OnlyMode9PlacesTheHeights) {
  for (const uint32_t channels : {8u, 10u}) {
    const auto top_left = [=](uint32_t mode) {
      Headphones engine(mode);
      engine.call.height_layout = 1;
      return engine.cues(channels - 2, channels);
    };
    // On the left the head has 568 us at 40 degrees up, and 483 us at 50.
    EXPECT_NEAR(top_left(MIVO_VR_MODE_HEADPHONES_HEIGHTS).right_lag_us, 525, 40);

    const EarCues folded = top_left(MIVO_VR_MODE_HEADPHONES),
                  surround = Headphones().cues(kLeftSurround, channels - 2);
    // In mode 8 the height joins the left surround of the bed without heights: the same lag
    // exactly, and 3 dB less level.
    EXPECT_EQ(folded.right_lag_us, surround.right_lag_us);
    EXPECT_NEAR(folded.levels_db[kLeft][3], surround.levels_db[kLeft][3] - 3, 0.1);
  }
}

TEST(Headphones, StereoKeepsItsLoudnessAndToneWithAndWithoutTheSurroundDecoder) {
  const size_t frames = 1 << 16;
  const Audio in = {pink_noise(-26, frames, 48000, 1), pink_noise(-26, frames, 48000, 2)};
  // The engine's own stereo mode is the reference for loudness and tone.
  const Audio plain = Headphones(MIVO_VR_MODE_STEREO).run(in);
  for (const bool decodes : {false, true}) {
    SCOPED_TRACE(decodes);
    Headphones engine;
    mivo_vr_surround_decoder_enable_set(engine, decodes);
    const Audio rendered = engine.run(in);
    EXPECT_NEAR(rms_db(rendered[kLeft]), rms_db(plain[kLeft]), 3);
    EXPECT_NEAR(rms_db(rendered[kRight]), rms_db(plain[kRight]), 3);
    // A sixth of an octave to each side makes third-octave bands, and stepping by the square of it
    // makes them meet. The first runs from about 89 to 112 Hz, and the next is centred on 126 Hz.
    const double edge = std::exp2(1.0 / 6);
    for (double hz = 100; hz < 13000; hz *= edge * edge) {
      EXPECT_NEAR(band_db(rendered[kLeft], hz / edge, hz * edge, 48000),
                  band_db(plain[kLeft], hz / edge, hz * edge, 48000), 6)
          << hz;
    }
  }
}

TEST(Headphones, TheLfeIsLowPassedAndTheSameInBothEars) {
  const auto play = [](double hz) { return Headphones().run(only_in(kLfe, 6, sine(hz, -30, 8192, 48000))); };
  const Audio bass = play(60);
  EXPECT_EQ(bass[kLeft], bass[kRight]);
  // The bass comes out about 7 dB above its input level, while a tone at 1000 Hz falls at least 40
  // dB below it.
  EXPECT_NEAR(tone_db(settled(bass[kLeft]), 60, 48000), -30 + 7, 1.5);
  EXPECT_LT(rms_db(settled(play(1000)[kLeft])), -70);
}

TEST(Headphones, TheRoomIsQuietAndDoesNotOutliveItsMode) {
  Headphones engine;
  const Audio out = engine.response(kCentre, 6, 20);
  const Audio direct = direct_sound(out, engine.latency(), 48000);
  // Adding the length in dB turns a mean into a total, so the long room tail and the short direct
  // sound can be compared.
  const auto energy_db = [](Samples signal) { return rms_db(signal) + 10 * std::log10(signal.size()); };
  const size_t first_reflection = engine.latency() + 256;
  const Samples left = Samples(out[kLeft]).subspan(first_reflection),
                right = Samples(out[kRight]).subspan(first_reflection);
  EXPECT_NEAR(energy_db(left), energy_db(direct[kLeft]) - 13, 4);
  EXPECT_NEAR(energy_db(left), energy_db(right), 1);
  // A small gain in the best fit of one ear to the other means that their rooms have little in
  // common.
  EXPECT_LT(std::abs(match(left, right, 0).gain), 0.2);

  const Audio silence(6, Signal(4 * engine.block()));
  engine.set_mode(MIVO_VR_MODE_STEREO);
  // Shows that sound was still left over when the mode changed, without which the exact silence
  // after the return would prove nothing.
  EXPECT_GT(peak(engine.run(silence)), 0);
  engine.set_mode(MIVO_VR_MODE_HEADPHONES);
  EXPECT_EQ(peak(engine.run(silence)), 0);
}

}  // namespace
