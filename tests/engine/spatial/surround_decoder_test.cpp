// The decoder on sub-band samples, where every configuration can be reached in both of its modes.
#include "engine/spatial/surround_decoder/surround_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/base/band_tables.h"
#include "engine/spatial/surround_decoder/configurations.h"
#include "engine/spatial/surround_decoder/steering.h"
#include "tests/support/dirty_block.h"
#include "tests/support/signals.h"

namespace mivo {
namespace {

constexpr uint32_t kUpperBins = 64;
// Two floats, real and imaginary, for every bin of a slot. Bin b therefore starts at 2 * b, and
// numbers from `kBins` on fall among the upper bins.
constexpr uint32_t kSlotFloats = 2 * (kBins + kUpperBins);
constexpr uint32_t kBlockFloats = kSlots * kSlotFloats;

// Each signal is a channel's slots one after the other, the upper bins behind the main ones.
test::Audio decode(const upmix_config_s& config, bool full_mode, const test::Audio& input) {
  // The same function first measures the storage and then divides it, so size and layout cannot
  // drift apart. Both buffers have room for the largest number of outputs, because the decoder
  // works in place and may put out more channels than it takes in.
  const auto carve = [](Carver& carver) {
    return std::array{band_buffer_carve(carver, kMaxOutputChannels, kSlots, kBins),
                      band_buffer_carve(carver, kMaxOutputChannels, kSlots, kUpperBins)};
  };
  test::DirtyBlock storage(carved_size(carve)), memory(surround_decoder_size());
  test::DirtyBlock scratch(surround_decoder_scratch_size(kUpperBins));
  Carver carver(storage.get());
  auto [main, upper] = carve(carver);
  surround_decoder_s* decoder = surround_decoder_init(memory.get());

  test::Audio output(config.output_channels);
  // The input must be a whole number of blocks long, since every pass copies a full block from
  // `start` on.
  for (size_t start = 0; start < input[0].size(); start += kBlockFloats) {
    // The channel count has to be set again for every block: processing leaves the number of
    // outputs in it, which the copying loop below relies on.
    main.channels = upper.channels = config.input_channels;
    for (uint32_t channel = 0; channel < main.channels; ++channel) {
      for (uint32_t slot = 0; slot < kSlots; ++slot) {
        const float* from = &input[channel][start + slot * kSlotFloats];
        std::copy_n(from, 2 * kBins, main.data[channel][slot]);
        std::copy_n(from + 2 * kBins, 2 * kUpperBins, upper.data[channel][slot]);
      }
    }
    surround_decoder_process(decoder, &main, &upper, &config, kBandEnds[2].data(), &kUpmixSmoothing[2],
                             {full_mode, full_mode}, scratch.get());
    for (uint32_t channel = 0; channel < main.channels; ++channel) {
      for (uint32_t slot = 0; slot < kSlots; ++slot) {
        for (const mivo_vr_band_buffer_s* buffer : {&main, &upper})
          std::copy_n(buffer->data[channel][slot], 2 * buffer->bins, std::back_inserter(output[channel]));
      }
    }
  }
  return output;
}

double settled_db(const test::Audio& audio) {
  const size_t half = audio[0].size() / 2;
  // Only the second half is measured, so that the smoothing inside the decoder has had time to
  // settle.
  return test::total_db(audio, half, half);
}

TEST(SurroundDecoder, EveryConfigurationKeepsTheEnergyOfNoise) {
  const test::Audio noise = test::uncorrelated_noise(8, -30, 120 * kBlockFloats);
  for (const upmix_config_s& config : kUpmixConfigs) {
    const test::Audio input(noise.begin(), noise.begin() + config.input_channels);
    for (bool full_mode : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << &config - kUpmixConfigs.data() << (full_mode ? " full" : " reduced"));
      const test::Audio output = decode(config, full_mode, input);
      // The configuration's own gain is taken off, so that what remains is the error in energy.
      // The full mode is allowed 2 dB, the reduced mode 0.5 dB.
      const double gain_db = settled_db(output) - settled_db(input) - test::db_from_amplitude(config.gain);
      EXPECT_NEAR(gain_db, 0, full_mode ? 2 : 0.5);
      // The low-frequency channel has to come through sample for sample. A configuration without
      // one in its input must leave that output exactly silent.
      EXPECT_EQ(output[kLfe], input.size() > kLfe ? input[kLfe] : test::Signal(input[0].size()));
    }
  }
}

TEST(SurroundDecoder, EachPairReachesTheOutputsOfItsConfiguration) {
  struct Case {
    upmix_config_e config;
    std::vector<std::string> outputs;  // of the front, the surround and the back pair; #: sounds
  };
  // A string has one character for every output, in channel order. For `kUpmix51To71`, noise in
  // the front pair must stay in outputs 0 and 1, and noise in the surround pair must reach 4 to 7.
  // The fourth place is the low-frequency channel, which is a dot throughout because no pair feeds
  // it.
  const Case cases[kUpmixConfigCount] = {
      {kUpmixStereoTo51, {"###.##"}},
      {kUpmixStereoTo71, {"###.####"}},
      {kUpmixStereoTo512, {"###.####"}},
      {kUpmixStereoTo712, {"###.######"}},
      {kUpmix51To71, {"##......", "....####"}},
      {kUpmix51To71Dialog, {"##..####", "....####"}},
      {kUpmix51To51, {"###.##", "....##"}},
      {kUpmix51To51Dialog, {"##..##", "....##"}},
      {kUpmix71To71, {"###.####", "....##..", "......##"}},
      {kUpmix71To71Dialog, {"##..####", "....##..", "......##"}},
      {kUpmix51To512, {"##....##", "....####"}},
      {kUpmix51To512Dialog, {"##..####", "....####"}},
      {kUpmix51To512Top, {"##....##", "....##.."}},
      {kUpmix51To712, {"##......##", "....######"}},
      {kUpmix51To712Dialog, {"##..######", "....######"}},
      {kUpmix71To512, {"##....##", "....####", "....####"}},
      {kUpmix71To512Dialog, {"##..####", "....####", "....####"}},
      {kUpmix71To712, {"##......##", "....##..##", "......####"}},
      {kUpmix71To712Dialog, {"##..######", "....##..##", "......####"}},
      {kUpmix71To712Top, {"##......##", "....##....", "......##.."}},
  };
  constexpr uint32_t kPairs[] = {kLeft, kLeftSurround, kLeftBack};
  const test::Audio noise = test::uncorrelated_noise(2, -30, 16 * kBlockFloats);
  for (const Case& c : cases) {
    const upmix_config_s& config = kUpmixConfigs[c.config];
    for (size_t pair = 0; pair < c.outputs.size(); ++pair) {
      // One pair sounds and the other inputs are silent. Its two channels carry different noise,
      // so the pair has ambience to spread and not just a single direction.
      test::Audio input = test::only_in(kPairs[pair], config.input_channels, noise[kLeft]);
      input[kPairs[pair] + 1] = noise[kRight];
      for (bool full_mode : {false, true}) {
        // A dot demands exact zeros, and # a settled level above -50 dB. Anything in between
        // becomes a question mark, which no expected string contains, so a faint leak fails as
        // surely as a missing output.
        std::string outputs;
        for (const test::Signal& output : decode(config, full_mode, input))
          outputs += test::peak(output) == 0 ? '.' : test::rms_db(test::settled(output)) > -50 ? '#' : '?';
        EXPECT_EQ(outputs, c.outputs[pair]) << c.config << ", pair " << pair << ", " << full_mode;
      }
    }
  }
}

TEST(SurroundDecoder, SmoothsEachBandAsFastAsItsTableSays) {
  constexpr double kAt48k[] = {0.05245, 0.05459, 0.05692, 0.05947, 0.06224, 0.06528, 0.06864,
                               0.07237, 0.07652, 0.08117, 0.08642, 0.09242, 0.09929, 0.10727,
                               0.11663, 0.12783, 0.14134, 0.15804, 0.17929, 0.20699};
  // Half a unit in the fifth decimal, which is as close as coefficients stated to five places can
  // be checked. The slow decays are stated in full and must match as floats.
  constexpr double kHalfDigit = 0.5e-5;
  const upmix_smoothing_s& at_48k = kUpmixSmoothing[2];
  for (uint32_t band = 0; band < kMaxBands; ++band)
    EXPECT_NEAR(at_48k.attack[band], kAt48k[band], kHalfDigit);
  EXPECT_EQ(at_48k.slow_decay, 0.98168588f);

  // The lowest and the highest band, and the slow decay, at the other base rates.
  const std::pair<const upmix_smoothing_s&, std::array<double, 3>> others[] = {
      {kUpmixSmoothing[1], {0.05695, 0.22309, 0.98008245}},
      {kUpmixSmoothing[0], {0.07763, 0.29382, 0.97265494}}};
  for (const auto& [smoothing, stated] : others) {
    EXPECT_NEAR(smoothing.attack.front(), stated[0], kHalfDigit);
    EXPECT_NEAR(smoothing.attack.back(), stated[1], kHalfDigit);
    EXPECT_EQ(smoothing.slow_decay, static_cast<float>(stated[2]));
  }
}

TEST(SurroundDecoder, TakesABandsStatisticsFromSumsInDoublePrecision) {
  // Two loud bins, alike on both sides but of opposite cross power, around quiet ones that differ
  // between the sides: in single precision the quiet bins vanish beside the loud ones, and with them
  // the whole difference and cross power.
  constexpr uint32_t kBandBins = 40;
  std::vector<pair_bin_s> bins(kBandBins);
  for (uint32_t bin = 1; bin + 1 < kBandBins; ++bin) {
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
      // The factor makes every slot and quiet bin a little different, so skipping or repeating one
      // would change the sums.
      const float shade = 1 + 0.1f * static_cast<float>(slot) + 0.01f * static_cast<float>(bin);
      bins[bin].left.re[slot] = 0.01f * shade;
      bins[bin].left.im[slot] = -0.004f * shade;
      bins[bin].right.re[slot] = 0.002f * shade;
      bins[bin].right.im[slot] = (bin % 2 ? 0.003f : -0.001f) * shade;
    }
  }
  // Both loud bins have a power of 600² + 800² = 1e6 on either side, so they cancel in the
  // difference, and their cross powers of +1e6 and -1e6 cancel too. Near 1e6 a float moves in
  // steps of 0.0625, while a quiet bin adds only about 1e-4. One loud bin comes first and one
  // last, so the quiet ones are added while the sum is large.
  bins.front().left = bins.front().right = {splat(600), splat(800)};
  bins.back().left = {splat(800), splat(-600)};
  bins.back().right = {splat(-800), splat(600)};

  double left = 0, right = 0, cross = 0;
  for (const pair_bin_s& bin : bins) {
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
      const double l_re = bin.left.re[slot], l_im = bin.left.im[slot];
      const double r_re = bin.right.re[slot], r_im = bin.right.im[slot];
      left += l_re * l_re + l_im * l_im;
      right += r_re * r_re + r_im * r_im;
      cross += l_re * r_re + l_im * r_im;
    }
  }

  // The top band at 48 kHz, block after block, beside the formulas in double precision.
  const double alpha = kUpmixSmoothing[2].attack.back(), beta = kUpmixSmoothing[2].slow_decay;
  double sum = 0, difference = 0, cross_power = 0, slow = 0, transient = 0;
  band_statistics_s statistics{};
  for (int block = 0; block < 40; ++block) {
    band_statistics_update(statistics, bins, kUpmixSmoothing[2].attack.back(), kUpmixSmoothing[2].slow_decay);
    sum = (1 - alpha) * sum + alpha * (left + right);
    difference = (1 - alpha) * difference + alpha * (left - right);
    cross_power = (1 - alpha) * cross_power + alpha * cross;
    // The small constants keep the ratio finite in the first block, where `slow` is still zero.
    // The rise is then enormous, and the transient starts at 1.
    const double rise = (left + right + 1e-9) / (slow + 1e-9);
    // This is the rise in decibels, less 3 and divided by 6: a rise of 3 dB or less gives 0, 6 dB
    // gives a half, and 9 dB or more gives 1.
    const double onset = std::clamp(0.5017167 * std::log2(0.5011872 * rise), 0.0, 1.0);
    transient = onset > transient ? onset : transient * beta;
    // The slow average takes in the block only after the rise has been measured, so a block is
    // compared with those before it and not with itself.
    slow = beta * slow + (1 - beta) * (left + right);

    SCOPED_TRACE(block);
    EXPECT_NEAR(statistics.sum, sum, 1e-6 * sum);
    EXPECT_NEAR(statistics.difference, difference, 1e-5 * difference);
    EXPECT_NEAR(statistics.cross, cross_power, 1e-5 * cross_power);
    EXPECT_NEAR(statistics.slow_sum, slow, 1e-5 * slow);
    EXPECT_NEAR(statistics.transient, transient, 1e-5);
  }
  // The tolerances above are relative, so this makes sure that the quiet bins did leave a
  // difference and a cross power to compare.
  EXPECT_GT(difference, 1e-3);
  EXPECT_GT(cross_power, 1e-4);
}

TEST(SurroundDecoder, TheAmbienceMatricesCrossfadeAtConstantPower) {
  for (const upmix_config_s& config : kUpmixConfigs) {
    const upmix_instance_s& instance = *config.routes[config.route_count - 1].instance;
    for (const ambience_mode_s& mode : {instance.ambience->full, instance.ambience->reduced}) {
      for (float transient : {0.0f, 0.7f, 1.0f}) {
        band_steering_s steering;
        // Every statistic except the transient is zero, so there is no direction to follow and
        // only the crossfade between the steady and the transient matrix is at work.
        band_steer(steering, {.transient = transient}, instance, mode);
        double power = 0;
        for (uint32_t output = 0; output < instance.outputs; ++output) {
          for (uint32_t source = 0; source < mode.sources; ++source) {
            // The two matrices are mixed before squaring, as their outputs add up as signals. The
            // sum of the squares is the power that uncorrelated sources of unit power produce, and
            // it must be 2 at both ends of the fade as well as at 0.7 between them.
            power += std::pow(steering.steady * mode.steady[output][source] +
                                  steering.transient * mode.transient[output][source],
                              2);
          }
        }
        EXPECT_NEAR(power, 2, 1e-3) << &config - kUpmixConfigs.data();
      }
    }
  }
}

// Far below the level at which a direction counts, all is ambience and the decoder is a fixed filter.
TEST(SurroundDecoder, TheDecorrelatorDelaysEachBinByItsOwnTimes) {
  struct Case {
    uint32_t bin;
    std::vector<uint32_t> slots;
  };
  // The first slot is the direct sound and the other three are echoes. Bins 18 and 19 lie on
  // either side of a change of delays: an impulse in slot 253 returns from bin 18 at 266, 270 and
  // 272, but from bin 19 at 258, 260 and 264.
  const Case cases[] = {{0, {0, 23, 29, 31}}, {18, {0, 13, 17, 19}}, {19, {0, 5, 7, 11}},
                        {40, {0, 1, 5, 7}},   {76, {0, 1, 2, 3}},    {140, {0, 1, 2, 3}}};
  constexpr uint32_t kStart = 253;  // the echoes span the block in which the lines are moved back
  test::Audio input(2, test::Signal(80 * kBlockFloats));
  // The impulse is put in the imaginary part, and the echoes are looked for there as well, so a
  // delay that turned the phase would be noticed.
  for (const Case& c : cases) input[kRight][kStart * kSlotFloats + 2 * c.bin + 1] = 1e-7f;
  const test::Signal output = decode(kUpmixConfigs[kUpmixStereoTo51], true, input)[kRight];

  size_t echoes = 0;
  for (const Case& c : cases) {
    for (uint32_t slot : c.slots)
      EXPECT_GT(std::abs(output[(kStart + slot) * kSlotFloats + 2 * c.bin + 1]), 5e-9)
          << c.bin << ", " << slot;
    echoes += c.slots.size();
  }
  // Counting every sample of the channel, real parts and unused bins included, shows that nothing
  // sounds besides the expected echoes: six bins with four slots make 24.
  EXPECT_EQ(std::ranges::count_if(output, [](float x) { return std::abs(x) > 1e-10; }), echoes);
}

TEST(SurroundDecoder, ASoundEncodedForASpeakerComesFromItAlone) {
  struct Case {
    upmix_config_e config;
    uint32_t pair;
    double degrees;
    uint32_t speaker;
  };
  // The angle sets the pair's gains to its cosine and sine: 0 degrees is the left channel alone,
  // 90 the right alone, and 45 both alike. Beyond 90 or below 0 the channels have opposite signs,
  // as at 119.5 with -0.49 and 0.87, and in the front pair such angles stand for surround and back
  // speakers.
  const Case cases[] = {
      {kUpmixStereoTo712, kLeft, 45, kCentre},          {kUpmixStereoTo712, kLeft, 119.5, kRightSurround},
      {kUpmixStereoTo712, kLeft, 127.9, kRightBack},    {kUpmixStereoTo712, kLeft, -37.9, kLeftBack},
      {kUpmixStereoTo512, kLeft, -29.5, kLeftSurround}, {kUpmix51To51Dialog, kLeft, 119.5, kRightSurround},
      {kUpmix71To71Dialog, kLeft, -37.9, kLeftBack},    {kUpmix51To71, kLeftSurround, 30, kLeftBack},
      {kUpmix51To712, kLeftSurround, 60, kRightBack},   {kUpmix71To512, kLeftBack, 90, kRightSurround},
      {kUpmix71To712, kLeftBack, 0, kLeftBack},
  };
  const test::Signal noise = test::white_noise(-30, 8 * kBlockFloats);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.config << " at " << c.degrees);
    const upmix_config_s& config = kUpmixConfigs[c.config];
    const auto pan = std::polar(1.0f, static_cast<float>(c.degrees * std::numbers::pi / 180));
    test::Audio input(config.input_channels, test::Signal(noise.size()));
    for (size_t i = 0; i < noise.size(); ++i) {
      input[c.pair][i] = pan.real() * noise[i];
      input[c.pair + 1][i] = pan.imag() * noise[i];
    }
    test::Audio output = decode(config, false, input);
    // The squares of cosine and sine add up to 1, so the pair carries the power of the noise, and
    // the speaker must have all of it apart from the configuration's gain.
    EXPECT_NEAR(settled_db({output[c.speaker]}), -30 + test::db_from_amplitude(config.gain), 0.3);
    // With the intended speaker taken out, the remaining outputs are measured together, so their
    // sum and not just the loudest of them has to stay below -60 dB.
    output.erase(output.begin() + c.speaker);
    EXPECT_LT(settled_db(output), -60);
  }
}

}  // namespace
}  // namespace mivo
