/*
 * Checks the speaker optimization at three levels: the modelled paths from two speakers to two
 * ears against the series for a rigid sphere, the filter as it acts on steady sub-band blocks, and
 * the gains for distance and raised thresholds. The filter tests mostly read the design as the
 * ratio of right to left output for a signal on the left alone, so a gain common to both channels
 * drops out. One instance serves a whole test and keeps its design between calls, so the order of
 * the calls matters; the gain runs reset it first.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "engine/spatial/speakers/dso_listener_model.h"
#include "engine/spatial/speakers/dynamic_speaker_optimization.h"
#include "tests/engine/spatial/speakers/sub_bands.h"

namespace mivo {
namespace {

using test::Phasor;
using test::SteadyBlock;

constexpr double kPi = std::numbers::pi;

// The pressure on a rigid sphere at `incidence` from a source `distance` away, by its series in spherical
// waves, up to a factor that is the same for every incidence.
Phasor on_sphere(double incidence, double distance, double hz) {
  const double k = 2 * kPi * hz / 343.3, ka = k * kDsoHeadRadius;
  const auto outgoing = [](unsigned n, double x) {
    return Phasor(std::sph_bessel(n, x), -std::sph_neumann(n, x));
  };
  Phasor sum;
  for (unsigned n = 0; n < 25; ++n) {
    // The derivative of the wave at the surface, by the recurrence h'(n) = n/x h(n) - h(n+1).
    // Dividing by it is what makes the sphere rigid: the total motion into the surface is then
    // zero.
    const Phasor slope = n / ka * outgoing(n, ka) - outgoing(n + 1, ka);
    sum += (2 * n + 1) * std::legendre(n, std::cos(incidence)) * outgoing(n, k * distance) / slope;
  }
  return sum;
}

TEST(DsoListenerModel, ThePathsAreThoseOfARigidSphere) {
  struct Case {
    uint32_t rate;
    float distance;
    int32_t left, right;
  };
  for (const Case& c : {Case{48000, 0.4f, 11, 11}, Case{44100, 1, 26, 8}, Case{32000, 0.3f, 6, 18}}) {
    const auto speaker = [&](int32_t degrees) {
      const float angle = static_cast<float>(degrees * kPi / 180);
      return dso_speaker_s{{c.distance * std::cos(angle), c.distance * std::sin(angle), 0},
                           std::abs(degrees)};
    };
    const dso_rate_tables_s& tables = *dso_rate_tables_select(c.rate);
    inverse_filter_s::Matrices paths;
    dso_listener_model(tables, {speaker(c.left), speaker(-c.right)}, c.distance, paths);

    for (uint32_t bin = 0; bin < tables.bins; bin += 3) {
      // The ear sits 100 degrees from straight ahead, so a speaker 11 degrees to the ear's own
      // side has an incidence of 89 degrees, and one 11 degrees to the other side, passed as -11,
      // has 111.
      const auto exact = [&](int degrees_to_ear) {
        return on_sphere((100 - degrees_to_ear) * kPi / 180, c.distance,
                         bin_centre_in_bands(bin) * c.rate / 128);
      };
      // Model and series agree only up to a common factor, so both are divided by their path from
      // the left speaker to the left ear. That leaves three paths to test. The ratio is complex,
      // so an error of phase counts as much as one of level.
      const auto error = [&](uint32_t ear, uint32_t source, int degrees_to_ear) {
        const Phasor modelled =
            test::entry(paths.data(), bin, ear, source) / test::entry(paths.data(), bin, 0, 0);
        return std::abs(modelled / (exact(degrees_to_ear) / exact(c.left)) - 1.0);
      };
      EXPECT_LT(std::max({error(1, 0, -c.left), error(0, 1, -c.right), error(1, 1, c.right)}), 0.12)
          << c.rate << " " << bin;
    }
  }
}

TEST(DsoListenerModel, ATurnedHeadTakesTheLevelsOfTheNearestAngleInTheTable) {
  const auto paths_at = [](int32_t left, int32_t right) {
    inverse_filter_s::Matrices paths;
    // The positions stay fixed and only the stated angles vary, so a difference can come from the
    // table alone. 59 and 1 degrees must act as 30 and 5, the ends of the table, while 29 and 6
    // lie inside it and must change something.
    const dso_speaker_s wide = {{0.3f, 0.4f, 0}, left}, ahead = {{0.5f, -0.01f, 0}, right};
    dso_listener_model(*dso_rate_tables_select(48000), {wide, ahead}, 0.5f, paths);
    return std::array{test::entry(paths.data(), 17, 0, 0), test::entry(paths.data(), 17, 1, 1)};
  };
  EXPECT_EQ(paths_at(59, 1), paths_at(30, 5));
  EXPECT_NE(paths_at(29, 6), paths_at(30, 5));
}

class SpeakerOptimization : public testing::Test {
 protected:
  // The block is filtered in place: it is const, but its samples are overwritten through the
  // pointers in `buffer`, and the caller then reads the result from the same block.
  void filter(const SteadyBlock& block, const dso_geometry_s& geometry, bool use_distance) {
    dynamic_speaker_optimization_pair_process(dso_, 1, block.buffer, {}, geometry, use_distance,
                                              test::kBandEnds48k, scratch_.get());
  }

  // What a signal on the left leaks to the right, relative to itself: the design, free of the band gain.
  Phasor leak(const dso_geometry_s& geometry, bool use_distance = true, uint32_t bin = 17) {
    const SteadyBlock block{1, 0};
    filter(block, geometry, use_distance);
    return block.at(kRight, bin) / block.at(kLeft, bin);
  }

  // The gains in dB of band 7, for channels at a steady level in dB re full scale.
  std::vector<double> gains_db(const dso_distance_s& distance, double level_db, uint32_t channels) {
    test::DirtyBlock memory(4096);
    Carver carver(memory.get());
    mivo_vr_float_matrix_s levels = float_matrix_carve(carver, channels, kMaxBands);
    mivo_vr_float_matrix_s gains = float_matrix_carve(carver, channels, kMaxBands);
    dynamic_speaker_optimization_reset(dso_);
    // Both matrices are filled afresh for every block because the calls below change them in
    // place. What carries over from block to block is the state in `dso_`.
    for (int block = 0; block < 5; ++block) {
      for (uint32_t channel = 0; channel < channels; ++channel) {
        std::fill_n(levels.data[channel], kMaxBands, level_from_db(level_db));
        std::fill_n(gains.data[channel], kMaxBands, 0.0f);
      }
      dynamic_speaker_optimization_distance_offset(&levels, &gains, distance);
      dynamic_speaker_optimization_distance_gains(dso_, &levels, &gains, distance, 1680,
                                                  {flat_.data(), raised_.data()}, 0, scratch_.get());
    }
    std::vector<double> result;
    for (uint32_t channel = 0; channel < channels; ++channel) {
      // A gain has to be added to the level as well, so their difference must still be the level
      // that went in. Levels and gains are in units of 130 dB: -40 dB is stored as about -0.308.
      EXPECT_NEAR(levels.data[channel][7] - gains.data[channel][7], level_db / 130, 1e-6);
      result.push_back(gains.data[channel][7] * 130);
    }
    return result;
  }

  // These arrays and `memory_` must stay declared before `dso_`, whose initializer uses them.
  // `raised_` differs from `flat_` only in band 7, the band that `gains_db` reads.
  PerBand<int32_t> flat_{}, raised_{0, 0, 0, 0, 0, 0, 0, 240};
  test::DirtyBlock memory_{dynamic_speaker_optimization_size()};
  test::DirtyBlock scratch_{dynamic_speaker_optimization_scratch_size()};
  dynamic_speaker_optimization_s* dso_ = dynamic_speaker_optimization_init(
      48000, 80, &kDsoLoudnessTables[2], {flat_.data(), flat_.data()}, memory_.get());
};

TEST_F(SpeakerOptimization, DesignsAgainOnlyWhenTheGeometryHasMovedEnough) {
  const dso_geometry_s start = {0.16f, 80};
  // A step of 10 in the second field keeps the design and one of 11 replaces it. For the angles
  // the magnitudes add up: 300 + 84 = 384 still keeps it, 385 does not.
  const std::pair<dso_geometry_s, bool> cases[] = {{{0.16f, 90}, false},
                                                   {{0.16f, 91}, true},
                                                   {{0.161f, 80}, true},
                                                   {{0.16f, 80, {300, -84, 0}}, false},
                                                   {{0.16f, 80, {300, -84, 1}}, true},
                                                   {{0.16f, 80, {}, 18}, true}};
  for (const auto& [moved, redesigned] : cases) {
    // Going back to `start` before every case undoes a redesign by the case before, so each move
    // is measured from the same design.
    const Phasor before = leak(start);
    EXPECT_EQ(std::abs(leak(moved) - before) > 1e-4, redesigned) << moved.distance;
  }
  EXPECT_LT(std::abs(leak({0.16f, 300}, false) - leak(start)), 1e-5);
  EXPECT_EQ(leak(start, true, 28), 0.0);
}

TEST_F(SpeakerOptimization, FollowsTheHeadAsFarAsTheSpeakersStayOnTheirSides) {
  // Turned to the right, the head faces the right speaker, which then carries most of the centre.
  const SteadyBlock centred{1, 1};
  filter(centred, {0.16f, 80, {640, 0, 0}}, true);
  EXPECT_GT(std::abs(centred.at(kRight, 17) / centred.at(kLeft, 17)), 2);
  // The widest pair, close by, still counts as 30 degrees.
  const Phasor at_limit = leak({1, 40, {29 * 128, 0, 0}});
  // An angle of 25 * 128 must still differ from 29 * 128, so the limit does not set in too early,
  // and INT32_MAX must land on the limit instead of overflowing past it.
  EXPECT_GT(std::abs(leak({1, 40, {25 * 128, 0, 0}}) - at_limit), 1e-3);
  EXPECT_LT(std::abs(leak({1, 40, {INT32_MAX, 0, 0}}) - at_limit), 1e-5);
  for (const int32_t angle : {INT32_MIN, -11520, 23040}) {
    for (const float interval : {0.05f, 1.0f})
      EXPECT_TRUE(std::isfinite(std::abs(leak({interval, 40, {angle, angle, angle}}))));
  }
}

TEST_F(SpeakerOptimization, DistanceAddsAFlatGain) {
  const std::pair<dso_distance_s, double> cases[] = {{{true, 80}, 0},    {{true, 140}, 3},
                                                     {{true, 250}, 7.5}, {{true, 400}, 9},
                                                     {{false, 400}, 0},  {{true, 300, 0.5f}, 4.5}};
  for (const auto& [distance, db] : cases) {
    // Two channels and one are both run, so that mono gets the same gain as a pair. The gain has
    // to be the distance part alone: at 80 cm, -40 dB must come out within 0.02 dB of unchanged.
    EXPECT_NEAR(gains_db(distance, -40, 2)[0], db, 0.02) << distance.centimetres;
    EXPECT_NEAR(gains_db(distance, -40, 1)[0], db, 0.02) << distance.centimetres;
  }
}

TEST_F(SpeakerOptimization, QuietBandsOfEveryChannelKeepTheirLoudnessOverARaisedThreshold) {
  const double threshold_db = kDsoLoudnessTables[2].thresholds[7] * 130;
  // Loudness as the fourth root of the power together with the power at threshold, less the value
  // for the threshold alone, so that silence has a loudness of zero.
  const auto loudness = [](double db, double floor_db) {
    return std::pow(std::pow(10, db / 10) + std::pow(10, floor_db / 10), 0.25) - std::pow(10, floor_db / 40);
  };
  for (const double level_db : {-80, -50, -10}) {
    // For -80, -50 and -10 dB this gives 11.7, 41.7 and 81.7 dB. Odd channels have the raised
    // threshold, and their gain must restore the loudness that the level has over the unraised
    // one.
    const double spl = level_db + 105 - 213 / 16.0;  // at 80 cm
    const std::vector<double> gains = gains_db({true, 80}, level_db, kMaxOutputChannels);
    for (uint32_t odd = 1; odd < kMaxOutputChannels; odd += 2)
      EXPECT_NEAR(loudness(spl + gains[odd], threshold_db + 14) / loudness(spl, threshold_db), 1, 0.005);
  }
}

}  // namespace
}  // namespace mivo
