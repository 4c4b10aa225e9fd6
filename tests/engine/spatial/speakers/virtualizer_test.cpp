/*
 * Tests the virtualizer from its filter design up to the processing of blocks. The design is
 * checked by sending its output through an independent model of a spherical head and comparing the
 * ears with those of a source at the virtual angle. The processing tests feed constant blocks and
 * look at the last slot, mostly on the right channel with a silent right input, where whatever
 * sounds has come through the filter. The virtualizer keeps state between blocks, so tests that
 * need a fresh start reset it.
 */
#include "engine/spatial/speakers/virtualizer.h"

#include <gtest/gtest.h>

#include <numbers>

#include "tests/engine/spatial/speakers/sub_bands.h"

namespace mivo {
namespace {

using test::Phasor;
using test::SteadyBlock;
using Column = std::array<Phasor, 2>;

constexpr double kPi = std::numbers::pi;

head_model_rate_s rate_at(uint32_t index) {
  return {kBaseRates[index], kBinCentres[index].data(), kBandEnds[index].data(),
          &kListeningAreaTables[index]};
}

// The near and the far ear of a 9 cm sphere, from the analog shadow filter at the warped frequency.
Column sphere_ears(int degrees, double hz, double rate) {
  // Taking the arcsine of the sine folds directions behind the head to the front: 120 degrees
  // counts as 60. The sign is dropped too, so the caller decides which ear is the near one.
  const double angle = std::asin(std::sin(std::abs(degrees) * kPi / 180)), transit = 0.09 / 343;
  const Phasor s(0, 2 * rate * std::tan(kPi * hz / rate) * transit / 2);
  // The scale is common to both ears and leaves their ratio alone. At 48 kHz the second term is
  // only about 0.08, so 1 + sin(angle) decides.
  const double scale = std::max(1 + std::sin(angle), 1 / (rate * transit));
  // The far ear alone carries the extra travel round the sphere, radius * (angle + sin(angle)) /
  // speed of sound, which makes the near ear the reference for phase.
  const Phasor lag = std::polar(1.0, -2 * kPi * hz * transit * (angle + std::sin(angle)));
  return {(1.0 + s * (1 + std::sin(angle))) / scale, (1.0 + s * (1 - std::sin(angle))) * lag / scale};
}

Column column_of(const head_model_filter_s* filter, uint32_t bin, uint32_t input) {
  return {test::entry(filter->matrices.data(), bin, 0, input),
          test::entry(filter->matrices.data(), bin, 1, input)};
}

class HeadModel : public testing::Test {
 protected:
  head_model_filter_s design(const head_model_geometry_s& geometry, bool listening_area, uint32_t rate = 2) {
    test::DirtyBlock memory(head_model_size());
    // The filter is returned by value because the block it is designed in ends with this call.
    return *head_model_design(rate_at(rate), geometry, listening_area, memory.get());
  }
};

TEST_F(HeadModel, TheSpeakersGiveTheEarsTheVirtualSourceAtUnitEnergy) {
  const head_model_geometry_s geometries[] = {{90, {10, 10}},
                                              {-120, {-1, -1}},
                                              {30, {5, 25}, {0.76f, 0.65f}},
                                              {90, {-10, 35}, {0.8f, 0.6f}, ListenerPosition::kBeyondLeft},
                                              {30, {35, -10}, {0.6f, 0.8f}, ListenerPosition::kBeyondRight}};
  for (uint32_t rate = 0; rate < 3; ++rate) {
    for (const auto& [angle, speakers, gains, position] : geometries) {
      const head_model_filter_s filter = design({angle, speakers, gains, position}, false, rate);
      for (uint32_t bin = 0; bin < kBins; ++bin) {
        const double fs = kBaseRates[rate], hz = bin_centre_in_bands(bin) * fs / 128;
        Column left = sphere_ears(speakers[0], hz, fs), right = sphere_ears(speakers[1], hz, fs);
        // `sphere_ears` gives the near ear first, but here index 0 has to be the left ear. A right
        // speaker is therefore swapped, unless the listener sits beyond it and hears it from the
        // left; a left speaker is swapped only for a listener beyond the left one.
        if (position == ListenerPosition::kBeyondLeft) std::swap(left[0], left[1]);
        if (position != ListenerPosition::kBeyondRight) std::swap(right[0], right[1]);
        const Column source = sphere_ears(angle, hz, fs);
        for (uint32_t input = 0; input < 2; ++input) {
          const auto [x, y] = column_of(&filter, bin, input);
          const auto ear = [&, a = x * double{gains[0]}, b = y * double{gains[1]}](uint32_t side) {
            return a * left[side] + b * right[side];
          };
          // The near ear fixes one gain for both ears. It must have no phase of its own, and the
          // far ear must be the source's far ear times the same gain. For input 1 the ears trade
          // places, as the source is then mirrored.
          const Phasor gain = ear(input) / source[0];
          ASSERT_NEAR(std::norm(x) + std::norm(y), 1, 1e-5);
          ASSERT_NEAR(std::arg(gain), 0, 2e-3) << angle << " bin " << bin;
          ASSERT_LT(std::abs(ear(1 - input) - gain * source[1]), 2e-3 * std::abs(ear(input))) << bin;
        }
      }
    }
  }
}

TEST_F(HeadModel, SpeakersInOneDirectionPassTheSignalThrough) {
  for (const auto position : {ListenerPosition::kBeyondLeft, ListenerPosition::kBeyondRight}) {
    // At -10 and 10 degrees, seen from beyond a speaker, both lie in the same direction and reach
    // the ears alike. No mix of them can then set the ears apart, so the equations have no
    // solution and the filter must be exactly the identity.
    const head_model_filter_s filter = design({90, {-10, 10}, {0.73f, 0.68f}, position}, false);
    for (uint32_t bin = 0; bin < kBins; ++bin) {
      ASSERT_EQ(column_of(&filter, bin, 0), (Column{1, 0}));
      ASSERT_EQ(column_of(&filter, bin, 1), (Column{0, 1}));
    }
  }
}

TEST_F(HeadModel, TheListeningAreaGainFollowsTheEnergyOverTheRowUpTo2kHz) {
  for (const int angle : {1, 10, 30}) {
    const head_model_filter_s plain = design({90, {angle, angle}}, false);
    const head_model_filter_s evened = design({90, {angle, angle}}, true);
    const double aside = 0.6858 * std::tan(angle * kPi / 180);
    for (uint32_t bin = 0; bin < 30; ++bin) {
      const double hz = std::floor(bin_centre_in_bands(bin) * 375);
      const auto path = [&](double x) {
        return std::polar(1.0, -8 * kPi / 343 * hz * std::hypot(x, 0.6858));
      };
      const auto [x, y] = column_of(&plain, bin, 1);
      double energy = 0;
      // Adds up the energy at 61 places in a row, 7.62 mm apart and centred between the speakers,
      // which stand `aside` to either side of the middle.
      for (int seat = -30; seat <= 30; ++seat)
        energy += std::norm(x * path(seat * 0.00762 + aside) + y * path(seat * 0.00762 - aside));
      const double gain = hz > 2000 ? 1 : std::pow(energy / 62, kListeningAreaTables[2].exponents[bin]);
      EXPECT_NEAR(std::abs(column_of(&evened, bin, 1)[1] / y) / gain, 1, 2e-3) << angle << " bin " << bin;
      // With equal speaker angles the filter is symmetric, so the left input's own path may be
      // compared with the same plain value `y` as the right input's.
      EXPECT_NEAR(std::abs(column_of(&evened, bin, 0)[0] / y) / gain, 1, 2e-3) << angle << " bin " << bin;
    }
  }
}

class Virtualizer : public testing::Test {
 protected:
  Virtualizer() { reset(); }

  void reset() { virtualizer_init(&virtualizer_, &kListeningAreaTables[2], 48000); }

  SteadyBlock run(const virtualizer_settings_s& settings, float left = 1, float right = 0) {
    SteadyBlock block{left, right};
    virtualizer_pair_process(&virtualizer_.pairs[2], block.buffer, rate_at(2), settings, scratch_.get());
    return block;
  }

  // `virtualizer_` is built on `memory_`, so the memory must be declared first. The constructor's
  // body then resets it, once all members exist.
  test::DirtyBlock memory_{virtualizer_size()};
  test::DirtyBlock scratch_{virtualizer_scratch_size()};
  virtualizer_s virtualizer_{memory_.get()};
};

TEST_F(Virtualizer, FiltersFromTheCutoffUpToWhereTheAngleAllowsWhateverChangedLast) {
  struct Case {
    virtualizer_settings_s settings;
    std::pair<uint32_t, uint32_t> bins;
  };
  // The cases run on one instance in this order, and neighbours often differ in a single setting:
  // strength alone, then cutoff alone, then strength again. A filter left over from the case
  // before would show as a wrong range. Wider speakers end the range sooner: bin 18 at 30 degrees,
  // 27 at 10 and 77 at 1.
  const Case cases[] = {{{{90, {30, 30}}, 0}, {0, 18}},
                        {{{90, {30, 30}}, 200}, {4, 18}},
                        {{{90, {10, 10}}, 200}, {4, 27}},
                        {{{90, {10, 10}}, 200, false, 0.5f}, {4, 27}},
                        {{{90, {10, 10}}, 300, false, 0.5f}, {6, 27}},
                        {{{90, {10, 10}}, 300}, {6, 27}},
                        {{{90, {1, 1}}, 300}, {6, 77}},
                        {{{90, {0, 30}}, 500, true}, {9, 77}}};
  for (const auto& [settings, bins] : cases) EXPECT_EQ(run(settings).changed_bins(kRight, 0), bins);
}

TEST_F(Virtualizer, SwitchingTrackingAtEqualAnglesTakesTheOtherModesFilter) {
  virtualizer_settings_s fixed = {{90, {15, 15}}, 0, false, 0.7f}, tracking = fixed;
  tracking.tracking = true;
  const SteadyBlock fresh_tracking = run(tracking);
  reset();
  const SteadyBlock fresh_fixed = run(fixed);
  // The two modes must differ here, or the comparisons after it could not tell whether switching
  // took the right filter.
  ASSERT_FALSE(fresh_fixed == fresh_tracking);
  EXPECT_TRUE(run(tracking) == fresh_tracking);
  EXPECT_TRUE(run(fixed) == fresh_fixed);
}

TEST_F(Virtualizer, TheStrengthMovesTheVirtualAngleByItsSquare) {
  const auto leak = [&](int32_t nominal, int32_t speakers, float strength) {
    // The virtual angle is speakers + strength² * (nominal - speakers). For 90, 5 and a squared
    // strength of 40/85 that is 5 + 40 = 45 degrees; for 30, 29 and 0.5 it is 29.25. At strength 0
    // the source sits at the speakers themselves and next to nothing leaks.
    return run({{nominal, {speakers, speakers}}, 0, false, strength}).at(kRight, 17);
  };
  EXPECT_LT(std::abs(leak(90, 10, 0)), 0.02);
  EXPECT_LT(std::abs(leak(30, 30, 0.3f)), 0.02);
  // Halfway between the rungs at 40 and 50 degrees, and a quarter of the way from 29 to 30.
  EXPECT_LT(std::abs(leak(90, 5, std::sqrt(40.0f / 85)) - (leak(40, 5, 1) + leak(50, 5, 1)) / 2.0), 1e-5);
  EXPECT_LT(std::abs(leak(30, 29, 0.5f) - (0.75 * leak(29, 29, 1) + 0.25 * leak(30, 29, 1))), 1e-5);
}

TEST_F(Virtualizer, TheCentrePassesAlmostUnfilteredEvenAfterABadSample) {
  const virtualizer_settings_s settings = {{90, {10, 10}}};
  // Huge samples of opposite sign go through first, and the next block must come out as if they
  // had not, so nothing kept between blocks may stay large or turn into NaN.
  run(settings, 1e30f, -1e30f);
  const SteadyBlock centre = run(settings, 1, 1);
  for (uint32_t bin = 0; bin < kBins; ++bin) EXPECT_LT(std::abs(centre.at(kLeft, bin) - 1.0), 0.05) << bin;
  reset();
  EXPECT_TRUE(run(settings, 0, 0) == (SteadyBlock{0, 0}));
}

}  // namespace
}  // namespace mivo
