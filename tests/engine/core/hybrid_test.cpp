/*
 * Checks the filters that split the lowest bands of a filterbank into finer bins, for both
 * configurations. The splitter holds the history of two channels and takes one slot per call, so
 * slots must be fed in order. One test sums the bins back to the delayed input, the other finds
 * the bin and the phase of a pure tone.
 */
#include "engine/core/filterbank/hybrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "tests/support/dirty_block.h"
#include "tests/support/signals.h"

namespace mivo {
namespace {

using Value = std::complex<float>;
using Bins = std::array<Value, kSplitBins>;

const hybrid_config_s* const kConfigs[] = {&hybrid_config_symmetric, &hybrid_config_low_delay};

struct Splitter {
  Bins split(const hybrid_config_s* config, uint32_t channel, const float* bands) {
    Bins bins;
    hybrid_analysis(state, config, channel, reinterpret_cast<float*>(bins.data()), bands);
    return bins;
  }

  // Must come before the state that is built in it. Its size for the symmetric taps serves both
  // configurations.
  test::DirtyBlock memory{hybrid_size(2, kHybridSymmetricTaps)};
  hybrid_state_s* state = hybrid_init(memory.get(), 2, kHybridSymmetricTaps);
};

TEST(Hybrid, BinsSumBackToTheDelayedBandsSinceTheLastReset) {
  constexpr size_t kCount = 40;
  const test::Signal input = test::white_noise(-10, 6 * kCount), other = test::white_noise(0, 6, 2);
  for (const hybrid_config_s* config : kConfigs) {
    Splitter splitter;
    // Loud noise fills the history of channel 1, so the zeros expected in the first slots prove
    // that the reset cleared it.
    for (int slot = 0; slot < 20; ++slot) splitter.split(config, 1, other.data());
    hybrid_channel_reset(splitter.state, 1);

    for (size_t slot = 0; slot < kCount; ++slot) {
      // Other noise in channel 0 would show up in the result if the channels shared history.
      splitter.split(config, 0, other.data());
      const Bins bins = splitter.split(config, 1, &input[6 * slot]);
      float bands[6];
      hybrid_synthesis(bands, reinterpret_cast<const float*>(bins.data()));
      for (size_t i = 0; i < 6; ++i)
        ASSERT_NEAR(bands[i], slot < config->delay ? 0 : input[6 * (slot - config->delay) + i], 1e-6) << slot;
    }
  }
}

TEST(Hybrid, AToneLandsInTheBinOfItsFrequency) {
  struct Tone {
    uint32_t band;
    float eighths;  // of pi per slot
  };
  // A step of 9 eighths of pi is the same as one of -7 eighths, so band 0 is covered on both sides
  // of zero.
  constexpr Tone kToneOfBin[kSplitBins] = {{0, 1}, {0, -1}, {0, 3},  {0, -3}, {0, 5},  {1, 6},
                                           {0, 7}, {0, 9},  {1, 10}, {0, 11}, {1, 14}, {2, 14},
                                           {1, 2}, {2, 2},  {2, 6},  {2, 10}};
  constexpr int kLast = 15;
  for (const hybrid_config_s* config : kConfigs) {
    for (uint32_t bin = 0; bin < kSplitBins; ++bin) {
      const float step = kToneOfBin[bin].eighths * std::numbers::pi_v<float> / 8;
      Splitter splitter;
      Bins bins;
      for (int slot = 0; slot <= kLast; ++slot) {
        // Complex values start at zero, so the other bands are silent.
        Value bands[kSplitQmfBands];
        bands[kToneOfBin[bin].band] = std::polar(1.0f, step * static_cast<float>(slot));
        bins = splitter.split(config, 0, reinterpret_cast<float*>(bands));
      }
      const auto quieter = [](Value a, Value b) { return std::abs(a) < std::abs(b); };
      EXPECT_EQ(std::ranges::max_element(bins, quieter) - bins.begin(), bin);

      // In phase with the delayed tone, and always at a positive frequency.
      const Value delayed = std::polar(1.0f, std::abs(step) * static_cast<float>(kLast - config->delay));
      // The step of bin 1 is negative, yet its output turns forwards, hence the absolute value.
      EXPECT_NEAR(std::arg(bins[bin] / delayed), 0, 1e-4) << bin;
    }
  }
}

}  // namespace
}  // namespace mivo
