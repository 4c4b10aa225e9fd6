/*
 * Checks the crosstalk canceller from its filter design up to whole blocks. The design derives the
 * paths from the speakers to the ears and inverts them within a gain limit, bin by bin. A
 * canceller is configured with a rate and an angle; the split then compensates the frame and sets
 * centre and LFE aside, and processing cancels within its range of bins and brings the centre
 * back. Level and centre carry over from one call to the next, so the order of calls and resets
 * matters.
 */
#include "engine/spatial/speakers/crosstalk_canceller.h"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>

#include "engine/spatial/speakers/crosstalk_compensation.h"
#include "engine/spatial/speakers/inverse_filter.h"
#include "tests/engine/spatial/speakers/sub_bands.h"

namespace mivo {
namespace {

using test::Phasor;
using test::SteadyBlock;

TEST(InverseFilter, InvertsNearlyEqualPathsWithABoundedGain) {
  inverse_filter_s filter{.bins = 4};
  // The two paths are almost equal: their difference has a magnitude of 0.0535, and its exact
  // inverse would be 18.7. The expected entries differ by only 8.9, which is the bound at work,
  // while their sum is still the exact inverse of the summed paths.
  const Pair4 ears = {{splat(0.70711f), splat(-0.000166f)}, {splat(0.70507f), splat(-0.053586f)}};
  filter.paths[0] = {ears, mirrored(ears)};
  // Designs bins 1 and 2. Bins 0 and 3 lie outside the range and have to hold the identity, as the
  // last two checks show.
  inverse_filter_design(&filter, 1, 3);
  EXPECT_LT(std::abs(test::entry(filter.inverse.data(), 1, 0, 0) - Phasor(0.52352, -4.4373)), 1e-3);
  EXPECT_LT(std::abs(test::entry(filter.inverse.data(), 2, 0, 1) - Phasor(0.1847, 4.4643)), 1e-3);
  EXPECT_EQ(test::entry(filter.inverse.data(), 0, 1, 1), 1.0);
  EXPECT_EQ(test::entry(filter.inverse.data(), 3, 1, 0), 0.0);
}

// Within 2 % in magnitude and 2 degrees in phase.
void expect_close(Phasor got, Phasor wanted, const std::string& what) {
  EXPECT_NEAR(std::abs(got) / std::abs(wanted), 1, 0.02) << what;
  // The phase is taken from the quotient, so two angles on either side of 180 degrees still count
  // as close. The wanted value must not be zero.
  EXPECT_NEAR(std::arg(got / wanted) * 180 / std::numbers::pi, 0, 2) << what;
}

TEST(CrosstalkDesign, MeetsTheRowsOfItsTablesAt48kHz) {
  struct Row {
    uint32_t angle, bin;
    Phasor a, b;
    // Left out where a row gives just the inverse; the checks of c and d are then skipped.
    std::optional<std::pair<Phasor, Phasor>> ears;
  };
  const Row rows[] = {
      {6, 0, {0.52352, -4.4373}, {0.1847, 4.4643}, {{{0.70711, -0.000166}, {0.70507, -0.053586}}}},
      {6, 1, {0.42919, -3.3681}, {0.27898, 3.3838}, {{{0.7071, -0.00285}, {0.70653, -0.028599}}}},
      {30, 0, {0.47835, -1.8841}, {0.23976, 1.9291}, std::nullopt},
  };
  for (const auto& [angle, bin, a, b, ears] : rows) {
    // At angles that the same tables serve.
    for (const uint32_t served : {angle, angle + 1}) {
      inverse_filter_s filter;
      crosstalk_canceller_design(&filter, 48000, served, 0, test::kBandEnds48k);
      const std::string what = "at " + std::to_string(served) + " degrees, bin " + std::to_string(bin);
      // L' = a L + b R; the left ear hears c L' + d R'.
      expect_close(test::entry(filter.inverse.data(), bin, 0, 0), a, what + ", a");
      expect_close(test::entry(filter.inverse.data(), bin, 0, 1), b, what + ", b");
      if (!ears) continue;
      expect_close(test::entry(filter.paths.data(), bin, 0, 0), ears->first, what + ", c");
      expect_close(test::entry(filter.paths.data(), bin, 0, 1), ears->second, what + ", d");
    }
  }
}

TEST(CrosstalkDesign, CompensatesTheEndsOfTheRangeAsVoiced) {
  const PerBin<float>& gains = kCrosstalkCompensation[base_rate_index(48000)];
  // The bass is raised by about 0.3 dB, and the top bins are lowered by 0.75 dB.
  const double bass[] = {1.0367, 1.0359, 1.0333, 1.0333};
  for (uint32_t bin = 0; bin < 4; ++bin) EXPECT_NEAR(gains[bin], bass[bin], 1e-6) << bin;
  for (uint32_t bin = 62; bin < kBins; ++bin) EXPECT_NEAR(gains[bin], 0.91719, 1e-6) << bin;
}

class CrosstalkCanceller : public testing::Test {
 protected:
  SteadyBlock run(float left, float right, uint32_t start_bin,
                  const uint32_t* band_ends = test::kBandEnds48k) {
    SteadyBlock block{left, right};
    crosstalk_canceller_process(canceller_, block.buffer, &centre_.buffer, start_bin, band_ends,
                                scratch_.get());
    return block;
  }

  test::DirtyBlock memory_{crosstalk_canceller_size()};
  test::DirtyBlock scratch_{crosstalk_canceller_scratch_size()};
  crosstalk_canceller_s* canceller_ = crosstalk_canceller_init(48000, 0, memory_.get());
  // Holds 9s that must not be heard: processing adds no centre until a split has put one there.
  SteadyBlock centre_{9};
};

TEST_F(CrosstalkCanceller, CancelsFromTheStartBinOverTheBandsOfItsAngleAndRate) {
  struct Case {
    uint32_t rate, angle, start_bin, end_bin;
  };
  // Neighbouring angles such as 7 and 8 fall on different sides of a step in the tables. The end
  // bin comes down as the speakers move apart, and also depends on the rate: 28 degrees end at 17
  // at 48 kHz but at 18 at 44.1 kHz.
  const Case cases[] = {{48000, 7, 6, 40},  {48000, 7, 0, 40},  {48000, 8, 6, 30},  {48000, 13, 6, 24},
                        {48000, 17, 6, 22}, {48000, 22, 6, 20}, {48000, 27, 6, 18}, {48000, 28, 6, 17},
                        {44100, 28, 6, 18}, {44100, 9, 13, 36}, {32000, 1, 6, 53}};
  for (const auto& [rate, angle, start_bin, end_bin] : cases) {
    crosstalk_canceller_configure(canceller_, rate, angle);
    const SteadyBlock out = run(1, 0, start_bin, kBandEnds[base_rate_index(rate)].data());
    // The right channel gets no input, so it leaves 0 just where the canceller works. The left one
    // keeps its 1 from the end bin on.
    EXPECT_EQ(out.changed_bins(kRight, 0), std::pair(start_bin, end_bin)) << rate << " " << angle;
    EXPECT_EQ(out.changed_bins(kLeft, 1).second, end_bin) << rate << " " << angle;
  }
}

TEST_F(CrosstalkCanceller, NeverMoreThanDoublesThePowerAndLeavesSilenceAlone) {
  // Per band: bins 0 and 1 make band 0.
  const auto band_power = [](const SteadyBlock& block) {
    return (std::norm(block.at(kLeft, 0)) + std::norm(block.at(kLeft, 1))) / 2;
  };
  // Opposed bass is the dearest signal to bring to the ears.
  EXPECT_NEAR(band_power(run(1, -1, 0)), 2, 0.02);
  // The gain depends on the blocks before, so each signal has to start from a reset.
  crosstalk_canceller_reset(canceller_);
  // Bass in phase is twice as strong at the ears as at the speakers, and their mean is held.
  EXPECT_NEAR(band_power(run(1, 1, 0)), 2.0 / 3, 0.02);
  crosstalk_canceller_reset(canceller_);
  // Equality is exact, so a NaN from dividing by the power of a silent block would fail here.
  EXPECT_TRUE(run(0, 0, 0) == (SteadyBlock{0, 0}));
}

TEST_F(CrosstalkCanceller, TheSplitLeadsCentreAndLfeAroundTheCompensation) {
  const SteadyBlock frame{1, 1, 2, 3, 1, 1}, lfe{0};
  crosstalk_canceller_split(canceller_, frame.buffer, &centre_.buffer, &lfe.buffer);
  for (uint32_t bin = 0; bin < kBins; ++bin) {
    EXPECT_EQ(frame.at(kRightSurround, bin), double{kCrosstalkCompensation[2][bin]});
    EXPECT_EQ(frame.at(kCentre, bin) + frame.at(kLfe, bin), 0.0);
    EXPECT_EQ(lfe.at(0, bin), 3.0);
  }
  // Both inputs are silent, so what is heard is the centre of 2 that the split kept, at 0.707 to
  // each side.
  EXPECT_NEAR(run(0, 0, 6).at(kRight, 20).real(), 2 * 0.707, 1e-6);

  const SteadyBlock kept{1, 1, 2, 3}, stereo{1, 1};
  // With no buffers to move them to, centre and LFE stay in the frame. The centre is then
  // compensated like the others, but the LFE still is not.
  crosstalk_canceller_split(canceller_, kept.buffer, nullptr, nullptr);
  EXPECT_EQ(kept.at(kLfe, 20), 3.0);
  EXPECT_EQ(kept.at(kCentre, 20), 2.0 * kCrosstalkCompensation[2][20]);
  // A frame without a centre has to end the one from before, or the 1.414 would still sound.
  crosstalk_canceller_split(canceller_, stereo.buffer, &centre_.buffer, &lfe.buffer);
  EXPECT_EQ(run(0, 0, 6).at(kRight, 20), 0.0);
}

}  // namespace
}  // namespace mivo
