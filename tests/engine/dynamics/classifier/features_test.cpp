// Features are read by their place in the vector, as the trained tables read them.
#include "engine/dynamics/classifier/features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <numeric>

#include "tests/support/dirty_block.h"

namespace mivo {
namespace {

constexpr uint32_t k48kHz = base_rate_index(48000);
constexpr double kPi = std::numbers::pi;
// The error of classifier_log.
constexpr double kLogTolerance = 2e-5;

// The features after `frames` frames of magnitude(frame, bin).
template <typename Magnitude>
FeatureVector features_of(Magnitude magnitude, uint32_t frames = 40, uint32_t rate_index = k48kHz,
                          int32_t exponent = 0) {
  classifier_feature_set_s set;
  content_classifier_features_init(&set, rate_index);
  classifier_frame_s frame{};
  frame.exponent = exponent;
  // The default of 40 frames is more than the 32 that the averages span, so frames 8 to 39 remain
  // at the end. Patterns that repeat within 32 frames are therefore seen whole, though not from
  // their beginning.
  for (uint32_t index = 0; index < frames; ++index) {
    for (uint32_t bin = 0; bin < kBins; ++bin)
      frame.magnitudes[bin] = static_cast<float>(magnitude(index, bin));
    frame.total = sum_of(frame.magnitudes);
    for (uint32_t slot = 0; slot < kSlotsPerFrame; ++slot) content_classifier_feature_schedule(&set, frame);
  }
  // One slot more than the frames themselves need: the models' test likewise sees its fresh result
  // on the slot after a fifth frame. The callers' counts of 5 and 40 are both multiples of five.
  content_classifier_feature_schedule(&set, frame);
  return std::bit_cast<FeatureVector>(set.features);
}

TEST(ClassifierFrontEnd, FoldsEachLayoutAndIgnoresSpareBinsAndNonNumbers) {
  test::DirtyBlock memory(channel_buffers_size(6, 1, kBins));
  mivo_vr_band_buffer_s input;
  channel_buffers_layout(6, 1, kBins, memory.get(), 6, 1, kBins, &input);
  const float gains[] = {1, 2, 4};
  for (uint32_t channel : {kLeft, kRight, kCentre}) {
    channel_zero(input, channel);
    // Bins are stored as pairs of real and imaginary part. Left holds 0.03 - 0.04i, of magnitude
    // 0.05, and the other two channels hold 2 and 4 times that, so a wrong weight for one of them
    // changes the sum.
    input.data[channel][0][2 * 76] = 0.03f * gains[channel];
    input.data[channel][0][2 * 76 + 1] = -0.04f * gains[channel];
  }
  // A NaN in bin 0 and a huge value in bin 1. The total must equal bin 76 exactly, which shows
  // that neither got into the frame.
  input.data[kLeft][0][0] = NAN;
  input.data[kLeft][0][2] = 1e30f;

  // Bin 76 is the loudest, and its imaginary part the larger. Its downmix D and the headroom h of that part
  // set the frame exponent X: the smallest accumulator exponent E0 is 2h for one or two channels and 2(h - 1)
  // for more, and X = E0 / 2 - 3 + min(2, channels) - 3.
  const auto frame_exponent = [](uint32_t channels, float left, float right, float centre) {
    const float part = channels == 1   ? left
                       : channels == 2 ? (left + right) / 2
                                       : 0.125f * (left + right) + 0.3535f * centre;
    // With one channel the part is 0.04 = 0.64 * 2^-4, so the headroom is 4 and the result 4 - 3 +
    // 1 - 3 = -1. With two it is 0.06, again with headroom 4, which gives 0. With six it is about
    // 0.0716, with headroom 3, which gives 2 - 3 + 2 - 3 = -2.
    int exponent = 0;
    std::frexp(part, &exponent);
    const int headroom = std::clamp(-exponent, 0, 60);
    const int smallest = channels <= 2 ? 2 * headroom : 2 * (headroom - 1);
    return smallest / 2 - 3 + static_cast<int>(std::min(channels, 2u)) - 3;
  };
  classifier_front_end_s front_end{1};
  // The second number is the weighted sum of the gains 1, 2 and 4: mono counts double, stereo is 1
  // + 2, and six channels take half of left and right plus 1.414 times the centre. The buffer
  // stays laid out for six channels; the count alone changes.
  for (const auto& [channels, fold] : {std::pair{1u, 2.0}, {2u, 3.0}, {6u, 1.5 + 4 * 1.414}}) {
    input.channels = channels;
    classifier_frame_s frame{};
    for (uint32_t slot = 0; slot < kSlotsPerFrame; ++slot)
      content_classifier_front_end(&front_end, input, 0, &frame);
    EXPECT_NEAR(frame.magnitudes[76], 4 * 0.05 * fold, 1e-5) << channels;
    EXPECT_EQ(frame.total, frame.magnitudes[76]) << channels;
    EXPECT_EQ(frame.exponent, frame_exponent(channels, -0.04f, -0.08f, -0.16f)) << channels;
  }
}

// With every other bin of the band at 0, the largest one alone sets its contrast, and its normalised
// magnitude decides whether the band counts as flat: above 2e-7 it does not.
TEST(ClassifierFeatures, ABandIsFlatUntilItsNormalisedMagnitudesSpreadBy2e7) {
  constexpr int32_t kExponent = -5;
  for (const double normalised : {3e-7, 2.5e-7, 1.5e-7, 1e-7}) {
    // Normalising multiplies by 2^exponent, so this undoes it: 3e-7 becomes a height of 9.6e-6 and
    // an expected contrast of ln(1.96) / 32, about 0.021. At 1.5e-7 the same formula would still
    // give about 0.012, so the exact 0 comes from the flatness rule and not from a vanishing
    // logarithm.
    const double height = std::ldexp(normalised, -kExponent);
    const auto actual =
        features_of([&](uint32_t, uint32_t bin) { return bin == 4 ? height : 0; }, 40, k48kHz, kExponent);
    const double expected = normalised > 2e-7 ? std::log((height + 1e-5) / 1e-5) / 32 : 0;
    EXPECT_NEAR(actual[202], expected, 2 * kLogTolerance) << normalised;
    EXPECT_EQ(actual[202] == 0, normalised < 2e-7) << normalised;
  }
}

TEST(ClassifierFeatures, TheLogarithmHoldsDownToItsFloor) {
  for (double x = 1e-9; x < 1e6; x *= 1.37)
    EXPECT_NEAR(classifier_log(3, static_cast<float>(x)), std::log(8 * x) / 64, kLogTolerance) << x;
  EXPECT_EQ(classifier_log(0, 1), 0);
  // The floor is ln(2^-48) / 64. It is a step and not a clamp, since 4e-10 by itself would give
  // about -0.338 and the floor is about -0.52.
  for (float x : {0.0f, 4e-10f}) EXPECT_FLOAT_EQ(classifier_log(0, x), -0.75f * std::numbers::ln2_v<float>);
}

TEST(ClassifierFeatures, SilenceGivesZeros) {
  // Five frames leave the history partly filled and 40 fill it. Exact equality also rules out a
  // NaN from dividing by a total of 0.
  for (uint32_t frames : {5, 40})
    EXPECT_EQ(features_of([](uint32_t, uint32_t) { return 0; }, frames), FeatureVector{});
}

TEST(ClassifierFeatures, ASteadyToneFillsOneBandAndNothingMoves) {
  constexpr double kHeight = 0.5;
  // Bin 22 lies inside a band at 32 and 48 kHz, and begins one at 44.1 kHz.
  const struct { uint32_t band, width, steps; } cases[] = {{4, 4, 2}, {5, 3, 1}, {5, 3, 2}};
  for (uint32_t rate = 0; rate < kBaseRates.size(); ++rate) {
    SCOPED_TRACE(kBaseRates[rate]);
    const auto [band, width, steps] = cases[rate];
    const auto actual = features_of([](uint32_t, uint32_t bin) { return bin == 22 ? kHeight : 0; }, 40, rate);

    std::array<double, kFeatureCount> expected{};
    expected[0] = std::log(1 + kHeight) / 64;
    expected[1] = 1.0 / 32;
    expected[4 + band] = 1;
    expected[12 + band] = 1.0 / 32;
    // These features are differences between neighbouring bands, the upper minus the lower, so a
    // single full band shows as 1 below it and -1 above.
    expected[40 + band - 1] = 1;
    expected[40 + band] = -1;
    expected[186 + band] = static_cast<double>(steps) / width;
    expected[202 + band] = std::log(kHeight / 1e-5 + 1) / 32;
    for (uint32_t index = 0; index < kFeatureCount; ++index) {
      // These places hold averages of the cepstrum, which a steady tone does not bring to 0. The
      // cepstral features outside the two ranges are still checked, and have to be 0 because
      // nothing moves.
      const bool is_cepstral_mean = (index >= 228 && index < 236) || (index >= 244 && index < 251);
      if (is_cepstral_mean) continue;
      EXPECT_NEAR(actual[index], expected[index], 2 * kLogTolerance) << index;
    }
  }
}

TEST(ClassifierFeatures, TheFirstDecisionCountsAnEmptyHistoryAsZeros) {
  const auto actual = features_of([](uint32_t, uint32_t bin) { return bin == 2 ? 0.25 : 0; }, 5);
  // Five frames with sound and 27 empty ones. The share is 0.156, and the deviation of a value
  // that is 1 in that share and otherwise 0 is sqrt(0.156 * 0.844), about 0.363.
  constexpr double kShare = 5.0 / 32;
  EXPECT_NEAR(actual[2], kShare, 1e-6);
  EXPECT_NEAR(actual[3], kShare * std::log(1.25) / 64, kLogTolerance);
  EXPECT_NEAR(actual[22], std::sqrt(kShare * (1 - kShare)), 1e-6);
  EXPECT_NEAR(actual[260], 1.0 / 32, 1e-6);  // one frame in which everything changed
}

TEST(ClassifierFeatures, ATremoloShowsAtItsRateAndDepth) {
  for (uint32_t cycles : {3, 16}) {
    const auto actual = features_of([=](uint32_t frame, uint32_t bin) {
      return bin == 12 ? 0.1 * (1 + 0.6 * std::cos(2 * kPi * cycles * frame / 32)) : 0;
    });
    // The 128 features from 58 on are 16 lines for each of eight bands, and bin 12 falls into band
    // 2. At 16 cycles in 32 frames the cosine just alternates between 1 and -1, and its line comes
    // out twice as high as that of a slower tremolo of equal depth: 0.3 against 0.15.
    const double line = cycles == 16 ? 0.6 / 2 : 0.6 / 4;
    for (uint32_t index = 58; index < 186; ++index)
      EXPECT_NEAR(actual[index], index == 58 + 2 * 16 + cycles - 1 ? line : 0, 1e-6) << index;
    // The deviation relative to the mean is the whole depth for an alternating gain, and the depth
    // over the square root of 2 for a sinusoid.
    const double swing = cycles == 16 ? 0.6 : 0.6 / std::sqrt(2);
    for (uint32_t index : {21, 32 + 2, 47 + 1, 47 + 2}) EXPECT_NEAR(actual[index], swing / 32, 1e-6) << index;
  }
}

TEST(ClassifierFeatures, ABeatInTheBassOrTheTrebleIsPeriodic) {
  for (uint32_t beat_bin : {1, 26}) {
    const auto actual =
        features_of([=](uint32_t frame, uint32_t bin) { return bin == beat_bin && frame % 8 == 4; });
    // Each of four onsets is a quarter of the level; the curve repeats fully at lags of 8 and 16.
    EXPECT_NEAR(actual[54], std::log(1 + 64 * 0.5413411 / 4) / 64, kLogTolerance);
    // Frames 12, 20, 28 and 36 carry the beat, four of the last 32.
    EXPECT_EQ(actual[55], 4.0f / 32);
    EXPECT_NEAR(actual[56], 1.0 / 32, 1e-6);
  }
}

TEST(ClassifierFeatures, PeaksAreTakenOutInOrderOfHeight) {
  // Tones of 4, 2 and 1, all three times as strong in two frames of the 32.
  const auto actual = features_of([](uint32_t frame, uint32_t bin) {
    return (bin == 75 ? 0.04 : bin == 3 ? 0.02 : bin == 40 ? 0.01 : 0) * (frame % 16 == 0 ? 3 : 1);
  });
  // Thirty frames at 1 and two at 3 add up to 36, and their squares to 48, hence the 1.5.
  const double mean_gain = 36.0 / 32, gain_deviation = std::sqrt(1.5 - mean_gain * mean_gain);
  // The tones add up to 7. Taking out the tallest leaves 3/7, and taking out the next leaves 1/7;
  // the third figure, 2/7, is the difference between the two.
  const double shares[] = {3.0 / 7, 1.0 / 7, 2.0 / 7};
  for (uint32_t column = 0; column < 3; ++column) {
    EXPECT_NEAR(actual[218 + column], shares[column] / 32, 1e-6);
    EXPECT_NEAR(actual[221 + column], shares[column] / 32 * gain_deviation / mean_gain, 1e-6);
  }
  for (uint32_t column = 0; column < 2; ++column) {
    EXPECT_NEAR(actual[224 + column], shares[column] / 32 * 3 / mean_gain, 1e-6);
    EXPECT_NEAR(actual[226 + column] * 32768, 3, 1e-4);
  }
}

// The two loudest frames of the 32 against the other 30, wherever they stand and however the others lie.
TEST(ClassifierFeatures, TheTwoLoudestFramesAreWeighedAgainstTheOtherThirty) {
  struct Case {
    const char* name;
    double (*gain)(uint32_t frame);  // of each frame of 32
  };
  const Case cases[] = {
      {"rising", [](uint32_t frame) { return 1 + frame / 32.0; }},
      {"falling", [](uint32_t frame) { return 2 - frame / 32.0; }},
      {"tied in eight frames", [](uint32_t frame) { return frame % 4 == 0 ? 2.0 : 1 + frame / 64.0; }},
      {"apart, with every other frame loud",
       [](uint32_t frame) {
         return frame == 5 ? 4 : frame == 20 ? 3 : frame % 2 ? 1.5 : 1 + frame / 128.0;
       }},
  };
  double worst = 0;
  for (const Case& c : cases) {
    const auto actual = features_of([&](uint32_t frame, uint32_t bin) {
      // The engine's last 32 frames are 8 to 39, so the modulo gives each gain exactly once,
      // beginning with the ninth. The loudest frames of the rising case thus stand in the middle
      // of the window.
      return (bin == 75 ? 0.04 : bin == 3 ? 0.02 : bin == 40 ? 0.01 : 0) * c.gain(frame % 32);
    });
    std::array<double, 32> gains;
    for (uint32_t frame = 0; frame < 32; ++frame) gains[frame] = c.gain(frame);
    std::ranges::sort(gains, std::greater());
    const double top_two = (gains[0] + gains[1]) / 2,
                 mean = std::accumulate(gains.begin(), gains.end(), 0.0) / 32;
    // The loudest two are taken back out of the sum. When rising, they average 1.953 and the whole
    // 1.484, which leaves 1.453 for the other thirty.
    const double others = (mean * 32 - 2 * top_two) / 30;
    const double shares[] = {3.0 / 7, 1.0 / 7};
    for (uint32_t column = 0; column < 2; ++column) {
      for (const double error : {actual[224 + column] / (shares[column] / 32 * top_two / mean) - 1,
                                 actual[226 + column] * 32768 / (top_two / others) - 1}) {
        EXPECT_LT(std::abs(error), 1e-5) << c.name << ", column " << column;
        worst = std::max(worst, std::abs(error));
      }
    }
  }
  std::printf("%zu orders, 4 figures each: at most %.2g out\n", std::size(cases), worst);
}

TEST(ClassifierFeatures, TheCepstrumFollowsTheEnvelopeAndNotTheLevel) {
  const auto tilted = [](double per_bin, double gain) {
    return features_of([=](uint32_t, uint32_t bin) { return gain * std::exp(per_bin * bin); });
  };
  const auto flat = tilted(0, 0.1), dark = tilted(-0.1, 0.1), loud = tilted(-0.1, 1);
  // The filters' centres rise by about 1.6 bins each, and a ramp's first cosine coefficient is 2 N^2 / pi^2.
  EXPECT_NEAR(dark[228] - flat[228], std::sqrt(8.0 / 19) * 0.16 / 64 * 2 * 19 * 19 / (kPi * kPi), 0.01);
  for (uint32_t order = 0; order < 8; ++order) EXPECT_NEAR(loud[228 + order], dark[228 + order], 1e-4);
  EXPECT_NEAR(dark[244], (dark[229] - dark[228]) / 2, 1e-6);

  const auto both =
      features_of([](uint32_t frame, uint32_t bin) { return 0.1 * std::exp(frame % 2 * -0.1 * bin); });
  double distance = 0, squares = 0;
  for (uint32_t order = 0; order < 8; ++order) {
    const double a = flat[228 + order], b = dark[228 + order];
    EXPECT_NEAR(both[236 + order], std::abs(a - b) / 2, 1e-6);
    distance += std::abs(a - b);
    squares += a * a + b * b;
  }
  EXPECT_NEAR(both[258], distance / (8 * std::sqrt(squares)), 1e-5);
}

}  // namespace
}  // namespace mivo
