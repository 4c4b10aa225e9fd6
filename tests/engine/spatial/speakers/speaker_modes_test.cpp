// Output modes 10 to 13 and 15, heard through a measured head that none of their filters was fitted to.
#include <gtest/gtest.h>

#include <numbers>
#include <random>

#include "engine/core/base/geometry.h"
#include "engine/spatial/binaural/source_renderer_state.h"
#include "engine/spatial/speakers/advanced_virtualizer.h"
#include "tests/support/engine_rig.h"
#include "tests/support/measured_head.h"
#include "tests/support/tuning.h"

namespace mivo {
namespace {

using test::Audio;
using test::Samples;
using test::settled;
using test::Signal;

constexpr uint32_t kAdvanced = MIVO_VR_MODE_ADVANCED_SPEAKERS;
constexpr uint32_t kSpeakerModes[] = {10, 11, 12, 13, kAdvanced};
constexpr size_t kFrames = 64 * 256;
// Gains of the output matrix, in which 16384 stands for 1 and 11585 for 0.7071, or -3 dB.
constexpr int32_t kUnity = 16384, kHalfPower = 11585;
// Where the speaker optimisation stands the speakers at its default distance of 80 cm.
constexpr double kModelledDepthMm = 400;

mivo_vr_init_info_s info_for(uint32_t mode, uint32_t rate = 48000) {
  mivo_vr_init_info_s info = test::speaker_info(rate);
  // Set only for the advanced mode, which is why tests that cover both kinds of mode make a
  // separate engine for it.
  info.extended_bed = mode == kAdvanced;
  return info;
}

// Every pair goes to outputs 0 and 1; with four outputs, all but the front pair go to 2 and 3.
void set_folded_mode(mivo_vr_state_s* engine, uint32_t mode, uint32_t outputs = 2) {
  const uint32_t channels = mivo_vr_output_channel_count_get(mode);
  // One row per channel of the mode and one column per output. At least two outputs are needed,
  // since outputs - 2 would wrap round below that.
  std::vector<int32_t> matrix(size_t{channels} * outputs);
  for (uint32_t channel = 0; channel < channels; ++channel) {
    int32_t* row = &matrix[size_t{channel} * outputs];
    if (channel == kCentre || channel == kLfe) {
      row[kLeft] = row[kRight] = kHalfPower;
    } else {
      // Even channels go left and odd ones right. With four outputs, channel 5 lands on 5 % 2 + 2
      // = 3; with two, the offset is 0 and it lands on 1.
      row[channel % 2 + (channel > kLfe ? outputs - 2 : 0)] = kUnity;
    }
  }
  mivo_vr_output_mode_set(engine, mode, outputs, matrix.data());
}

// A device with one pair of speakers, `angle` degrees to each side.
struct Device : test::Engine {
  explicit Device(uint32_t mode, uint32_t angle = 10, bool upmixes = false) : Engine(info_for(mode)) {
    // Sets up the folded output first, then gives the angle twice: as degrees for the modes that
    // take them, and as a distance between the speakers for the optimisation.
    set_folded_mode(*this, mode);
    mivo_vr_surround_decoder_enable_set(*this, upmixes);
    mivo_vr_virtualizer_front_speaker_angle_set(*this, angle);
    mivo_vr_virtualizer_surround_speaker_angle_set(*this, angle);
    space_speakers(angle, kModelledDepthMm);
  }

  void space_speakers(uint32_t angle, double depth_mm) {
    // Twice the half width, cut to whole millimetres: 10 degrees at 400 mm give 2 * 400 * 0.1763 =
    // 141.
    const auto interval = static_cast<int32_t>(2 * depth_mm * std::tan(angle * std::numbers::pi / 180));
    mivo_dynamic_speaker_optimization_speaker_interval_set(*this, 1, &interval);
  }
};

// The level between the ears, for noise in the left surround.
double separation_db(Device& device, uint32_t angle) {
  const Audio out =
      device.run(test::only_in(kLeftSurround, 6, test::band_noise(1000, 3000, -30, kFrames, 48000)));
  return test::ear_level_difference_db(settled(out[kLeft]), settled(out[kRight]), static_cast<int>(angle));
}

// Builds a new device each time, so no filter or gain is left from another mode.
double separation_db(uint32_t mode, uint32_t angle) {
  Device device(mode, angle);
  return separation_db(device, angle);
}

TEST(SpeakerModes, ASurroundChannelReachesOneEarFarMoreThanADownmixDoes) {
  // The wider the speakers stand, the more the head itself separates them in a plain downmix, so
  // less gain is asked for at 20 degrees than at 6.
  for (const auto& [angle, least_gain_db] : {std::pair{6u, 5.0}, {10u, 4.0}, {20u, 1.5}}) {
    const double plain_db = separation_db(MIVO_VR_MODE_STEREO, angle);
    for (const uint32_t mode : kSpeakerModes)
      EXPECT_GT(separation_db(mode, angle), plain_db + least_gain_db) << "mode " << mode << " at " << angle;
  }
}

// The filter is then designed for speakers twice as far apart, in angle, as they are.
TEST(AdvancedVirtualizer, NarrowSpeakersStillGainWithTheListenerAtTheFullDistance) {
  for (const auto& [angle, least_gain_db] : {std::pair{6u, 2.5}, {10u, 1.0}}) {
    Device device(kAdvanced);
    // Twice the depth doubles the distance for the same angle: 10 degrees become 282 mm, which
    // from the modelled 400 mm look like about 19 degrees.
    device.space_speakers(angle, 2 * kModelledDepthMm);
    EXPECT_GT(separation_db(device, angle), separation_db(MIVO_VR_MODE_STEREO, angle) + least_gain_db)
        << angle;
  }
}

TEST(SpeakerModes, EachOfThreePairsFollowsItsOwnAngle) {
  using Setter = void (*)(mivo_vr_state_s*, uint32_t);
  const std::pair<Setter, uint32_t> pairs[] = {
      {mivo_vr_virtualizer_front_speaker_angle_set, kLeft},
      {mivo_vr_virtualizer_surround_speaker_angle_set, kLeftSurround},
      {mivo_vr_virtualizer_height_speaker_angle_set, kLeftBack}};
  // The noise is made once and captured, so the runs differ in nothing but the angle.
  const auto run = [input = test::uncorrelated_noise(8, -30, 8 * 256)](Setter set, uint32_t angle) {
    Device device(MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS);
    // Replaces the folded matrix of the constructor, because the test compares eight separate
    // outputs.
    device.set_mode(MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS);
    device.call.height_layout = 1;
    set(device, angle);
    return device.run(input);
  };
  for (const auto& [set, left] : pairs) {
    const Audio narrowest = run(set, 0), widest = run(set, 31);
    // Angles are held between 1 and 30 degrees, so 0 has to sound like 1 and 31 like 30.
    EXPECT_TRUE(narrowest == run(set, 1) && widest == run(set, 30)) << left;
    // Halving the channel number gives its pair. Centre and LFE form pair 1, which none of the
    // three setters may change.
    for (uint32_t channel = 0; channel < 8; ++channel)
      EXPECT_EQ(narrowest[channel] != widest[channel], channel / 2 == left / 2) << left << " " << channel;
  }
}

TEST(SpeakerModes, NothingIsCancelledBelowTheStartBin) {
  const Audio input = test::only_in(kLeftSurround, 6, test::sine(1700, -30, 16 * 256, 48000));
  for (const uint32_t mode : {12u, kAdvanced}) {
    Device device(mode);
    const auto balance_db = [&](uint32_t start_bin) {
      // The start bin changes on a running device; the balance is read from the settled part,
      // where the change no longer counts.
      mivo_vr_advanced_speaker_virtualizer_start_bin_set(device, start_bin);
      const Audio out = device.run(input);
      return test::rms_db(settled(out[kLeft])) - test::rms_db(settled(out[kRight]));
    };
    // The tone lies in bin 17.
    const double cancelled_db = balance_db(6), rendered_db = balance_db(200);
    EXPECT_GT(std::abs(rendered_db - cancelled_db), 1) << mode;
    EXPECT_NEAR(balance_db(15), cancelled_db, 0.05) << mode;
    EXPECT_NEAR(balance_db(20), rendered_db, 0.05) << mode;
  }
}

// From 200 Hz to 10 kHz.
std::vector<double> third_octaves_db(Samples signal) {
  std::vector<double> levels;
  // Each band begins where the one before ends: the first reaches from 200 to 252 Hz, and the
  // seventeenth ends at about 10.2 kHz.
  for (int band = 0; band < 17; ++band)
    levels.push_back(
        test::band_db(signal, 200 * std::exp2(band / 3.0), 200 * std::exp2((band + 1) / 3.0), 48000));
  return levels;
}

TEST(SpeakerModes, TheCentreStaysCentredAndWithin6DbOfFlat) {
  const Signal noise = test::pink_noise(-30, kFrames, 48000);
  const std::vector<double> played = third_octaves_db(settled(noise));
  struct Case {
    Audio input;
    uint32_t angle;
    bool upmixes;
    double gain_db, tolerance_db;
  };
  // The centre alone loses 3 dB through the kHalfPower entries of the matrix. The stereo rows hold
  // the same noise on both sides and so make a phantom centre, which is allowed to stray by 6 dB.
  const Case cases[] = {{test::only_in(kCentre, 6, noise), 10, true, -3, 2},
                        {{noise, noise}, 10, true, 0, 6},
                        {{noise, noise}, 6, false, 0, 6},
                        {{noise, noise}, 20, false, 0, 6}};
  for (const auto& [input, angle, upmixes, gain_db, tolerance_db] : cases) {
    for (const uint32_t mode : kSpeakerModes) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << input.size() << " channels, " << angle);
      const Audio out = Device(mode, angle, upmixes).run(input);
      const test::Match sides = test::match(out[kLeft], out[kRight], 0);
      EXPECT_NEAR(sides.gain, 1, 0.01);
      // Checks what remains after the gain is matched, so sides of equal level but different sound
      // would fail as well.
      EXPECT_LT(sides.error_db, -40);

      const std::vector<double> heard = third_octaves_db(settled(out[kLeft]));
      for (size_t band = 0; band < heard.size(); ++band)
        EXPECT_NEAR(heard[band] - played[band], gain_db, tolerance_db) << band;
    }
  }
}

TEST(SpeakerModes, SteeringFadesTheVirtualizerOut) {
  const Audio input = test::only_in(kLeft, 2, test::band_noise(500, 4000, -30, kFrames / 2, 48000));
  for (const uint32_t mode : {10u, 12u, kAdvanced}) {
    const auto run = [&](bool steered, int32_t value) {
      Device device(mode);
      // The fifth value steers the virtualizer: 0 takes it out, and INT32_MAX leaves it fully in.
      // The engine gets only a pointer, so the struct has to outlive the run.
      const mivo_vr_content_steering_s steering = {0, 0, 0, 0, value};
      device.call.steering = &steering;
      // With the enable off, the same value of 0 has no effect, which gives the unsteered run to
      // compare with.
      mivo_vr_mi_virtualizer_steering_enable_set(device, steered);
      return device.run(input);
    };
    const Audio dry = run(true, 0), unsteered = run(false, 0);
    // Mode 15 still has its gains for the distance.
    EXPECT_NEAR(test::match(dry[kLeft], input[kLeft], 512).gain, 1, mode == kAdvanced ? 0.1 : 0.02) << mode;
    // The input is on the left only, so sound on the right shows how much of the virtualizer is
    // in.
    EXPECT_LT(test::rms_db(dry[kRight]), -60) << mode;
    EXPECT_GT(test::rms_db(unsteered[kRight]), -42) << mode;
    // Even at the full value, modes 12 and 15 stay 2.5 dB below the unsteered level; mode 10
    // reaches it.
    const double full_gain = test::match(run(true, INT32_MAX)[kRight], unsteered[kRight], 0).gain;
    EXPECT_NEAR(test::db_from_amplitude(full_gain), mode == 10 ? 0 : -2.5, 0.15) << mode;
  }
}

// Every pair in rendering mode 2, which feeds the room.
constexpr int32_t kRoomConfig[] = {103, 32568, 6698, 5090, 1, 2, 2, 2};

TEST(SpeakerModes, AModeThatReturnsHasForgottenWhatItHeard) {
  // The two noises have different seeds, so a rest of the earlier one cannot hide in the later
  // one.
  const Audio earlier = test::uncorrelated_noise(6, -30, 8 * 256, 1), silence(6, Signal(8 * 256));
  const Audio later = test::uncorrelated_noise(6, -50, 8 * 256, 9);
  for (const uint32_t mode : {10u, 12u, kAdvanced}) {
    const auto run = [&](const Audio& history) {
      Device device(mode);
      mivo_vr_surround_boost_set(device, 0);
      // The room is turned on because its tail is the longest memory a mode could bring back.
      mivo_vr_advanced_speaker_virtualizer_rendering_config_set(device, kRoomConfig);
      device.run(history);
      device.set_mode(MIVO_VR_MODE_STEREO);
      // Silence in stereo lets the stages that both modes share run empty. What could still differ
      // afterwards is state that the speaker mode kept to itself.
      device.run(silence);
      set_folded_mode(device, mode);
      return device.run(later)[kLeft];
    };
    // One run heard noise before the switch and the other silence; after the return they have to
    // agree to within -100 dB.
    EXPECT_LT(test::match(run(earlier), run(silence), 0).error_db, -100) << mode;
  }
}

TEST(SpeakerModes, AnyModeMayFollowAnyOtherWhileAudioRuns) {
  for (const uint32_t rate : {48000u, 96000u}) {
    for (const uint32_t family : {10u, kAdvanced}) {
      test::Engine engine(info_for(family, rate));
      std::vector<uint32_t> modes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
      std::vector<uint32_t> speaker_modes = {10, 11, 12, 13};
      // An engine with the extended bed is tried with the advanced mode in place of 10 to 13.
      if (family == kAdvanced) speaker_modes = {kAdvanced};
      modes.insert(modes.end(), speaker_modes.begin(), speaker_modes.end());

      std::vector<Audio> inputs;
      // Five channel counts take turns with the eye tracking, which is on at every third step, so
      // that one mode meets different mixtures of the two.
      for (const uint32_t channels : {1, 2, 6, 8, 10})
        inputs.push_back(test::uncorrelated_noise(channels, -40, engine.block()));
      size_t step = 0;
      const auto play = [&](uint32_t mode) {
        // Mode 15 gets two outputs when the step divides by 4 and four otherwise, so the output
        // count changes while audio runs too.
        mode == kAdvanced ? set_folded_mode(engine, mode, step % 4 ? 4 : 2) : engine.set_mode(mode);
        mivo_vr_eyes_tracking_enable_set(engine, step % 3 == 0);
        // The step moves on inside the assertion, after the two settings above have used it. A
        // failed assertion leaves only this lambda, and the loops go on with the next mode.
        ASSERT_LT(test::peak(engine.run(inputs[step++ % inputs.size()])), 0.5) << rate << " mode " << mode;
      };
      for (const uint32_t speaker_mode : speaker_modes) {
        // The speaker mode is played again before each other mode, so changes in both directions
        // are covered, and so is a mode that follows itself.
        for (const uint32_t other : modes) {
          play(speaker_mode);
          play(other);
        }
      }
    }
  }
}

TEST(AdvancedVirtualizer, TheAmountRaisesTheLevelForADistantListener) {
  const Audio input = test::only_in(kLeft, 2, test::sine(1000, -45, kFrames / 2, 48000));
  const auto level_db = [&](uint32_t mode, uint32_t amount) {
    Device device(kAdvanced);
    // The device is made for the advanced mode even when stereo is measured, so both levels come
    // from the same kind of engine.
    set_folded_mode(device, mode);
    // The regulator could hold back the very rise in level that is measured.
    mivo_vr_regulator_enable_set(device, 0);
    mivo_vr_listener_z_distance_set(device, 300);
    mivo_vr_dynamic_speaker_optimization_amount_set(device, amount);
    return test::tone_db(settled(device.run(input)[kLeft]), 1000, 48000);
  };
  // 9 dB, and a little more to keep the loudness.
  EXPECT_NEAR(level_db(kAdvanced, 8) - level_db(kAdvanced, 0), 9.75, 0.5);
  // In stereo the amount has no effect: the tone leaves at the -45 dB it came in with.
  EXPECT_NEAR(level_db(MIVO_VR_MODE_STEREO, 8), -45, 0.05);
}

TEST(AdvancedVirtualizer, EachOfFourOutputsFollowsTheSpacingOfItsOwnPair) {
  const Audio input = test::uncorrelated_noise(6, -30, 8 * 256);
  const auto run = [&](std::array<int32_t, 2> intervals) {
    Device device(kAdvanced);
    set_folded_mode(device, kAdvanced, 4);
    mivo_dynamic_speaker_optimization_speaker_interval_set(device, 2, intervals.data());
    return device.run(input);
  };
  // The first interval belongs to outputs 0 and 1, the second to 2 and 3. Widening one pair has to
  // leave the other equal to the last bit.
  const Audio narrow = run({160, 160}), wide_front = run({400, 160}), wide_back = run({160, 400});
  for (uint32_t output = 0; output < 4; ++output) {
    EXPECT_EQ(narrow[output] == wide_front[output], output >= 2);
    EXPECT_EQ(narrow[output] == wide_back[output], output < 2);
  }
}

TEST(AdvancedVirtualizer, AnOutputHearsOnlyWhatTheMatrixSendsIt) {
  const Signal noise = test::pink_noise(-30, kFrames / 2, 48000);
  const auto level_db = [&](const Audio& input, uint32_t bed_channel, const int32_t* config) {
    Device device(kAdvanced);
    // A single output, so the matrix has one entry per bed channel, and just one of them is open.
    std::array<int32_t, kMaxBedChannels> matrix{};
    matrix[bed_channel] = kUnity;
    mivo_vr_output_mode_set(device, kAdvanced, 1, matrix.data());
    mivo_vr_advanced_speaker_virtualizer_rendering_config_set(device, config);
    return test::rms_db(device.run(input)[0]);
  };
  const Audio lfe = test::only_in(kLfe, 6, noise), stereo = {noise, noise};
  EXPECT_GT(level_db(lfe, kLfe, nullptr), -30);
  // The input holds only LFE and the matrix asks for the centre, so the output has to be silent.
  EXPECT_LT(level_db(lfe, kCentre, nullptr), -200);
  EXPECT_LT(level_db(stereo, kLeftTopBack, nullptr), -200);
  // The room reaches every pair.
  EXPECT_GT(level_db(stereo, kLeftTopBack, kRoomConfig), -80);
}

// All five renderers run in every block, so that one whose pair is silent, or falls silent, keeps its
// counters going with the others' and sounds as one that renders zeros.
TEST(AdvancedVirtualizer, EveryRendererRunsAndAPairMarkedSilentSoundsAsOneThatHoldsZeros) {
  const test::Tuning& tuning = test::speaker_tuning();
  const renderer_tuning_pair_s renderer_tuning = {tuning.room, tuning.head};
  // Null words stand for the default configuration, which then also gives the positions of the
  // elements.
  const rendering_config_s config = rendering_config_from_words(nullptr);
  std::array<render_element_s, kMaxBedChannels> elements{};
  element_positions_update(elements.data(), kMaxBedChannels, true, config);
  constexpr uint32_t kBlocks = 24;
  // The surround pair is silent for eight blocks, sounds for eight and is silent again, so both a
  // late start and a falling silent are covered.
  const auto is_surround_silent = [](uint32_t block) { return block < 8 || block >= 16; };

  std::vector<float> outputs[2];
  for (const bool marks_silence : {true, false}) {
    test::DirtyBlock memory(advanced_virtualizer_size(renderer_tuning));
    test::DirtyBlock scratch(renderer_stage_scratch_size());
    test::DirtyBlock frame_memory(channel_buffers_size(kMaxBedChannels, kSlots, kBins));
    advanced_virtualizer_s* virtualizer = advanced_virtualizer_init(renderer_tuning, memory.get());
    advanced_virtualizer_configure(virtualizer, config);
    Carver carver(frame_memory.get());
    mivo_vr_band_frame_s frame{.silent_mask = 0,
                               .height_flag = 1,
                               .main = band_buffer_carve(carver, kMaxBedChannels, kSlots, kBins),
                               .upper = nullptr};
    // The seed is the same in both rounds, and numbers are drawn only for channels that sound, so
    // both get identical samples.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    std::vector<float>& output = outputs[marks_silence];
    for (uint32_t block = 0; block < kBlocks; ++block) {
      uint32_t silent = 0;
      for (uint32_t channel = 0; channel < kMaxBedChannels; ++channel) {
        const bool sounds =
            channel <= kRight || (channel / 2 == kLeftSurround / 2 && !is_surround_silent(block));
        if (!sounds) silent |= channel_bit(channel);
        for (uint32_t slot = 0; slot < kSlots; ++slot) {
          // The stage writes its result into the same frame, so a silent channel needs its zeros
          // again in each block; otherwise the last output would be its next input.
          for (uint32_t value = 0; value < 2 * kBins; ++value)
            frame.main.data[channel][slot][value] = sounds ? noise(random) : 0;
        }
      }
      // The only difference between the rounds: the same zeros are either marked as silent or
      // passed like any other signal.
      frame.silent_mask = marks_silence ? silent : 0;
      renderer_stage(virtualizer, frame, elements.data(), scratch.get());
      for (uint32_t channel = 0; channel < kMaxBedChannels; ++channel) {
        for (uint32_t slot = 0; slot < kSlots; ++slot)
          output.insert(output.end(), frame.main.data[channel][slot],
                        frame.main.data[channel][slot] + 2 * kBins);
      }
    }
    for (const source_renderer_s* renderer : virtualizer->renderers) {
      EXPECT_EQ(renderer->count, 2) << marks_silence;
      // A renderer that skipped its silent blocks would have a different count of idle slots from
      // the first one, whose front pair always sounds.
      EXPECT_EQ(renderer->idle_slots, virtualizer->renderers[0]->idle_slots) << marks_silence;
    }
  }
  EXPECT_TRUE(outputs[true] == outputs[false]);
  // Two silent outputs would be equal as well, so there has to be sound.
  EXPECT_GT(test::peak(outputs[true]), 0);
}

}  // namespace
}  // namespace mivo
