/*
 * Checks the conversions between channel layouts in two ways. The first test feeds constants
 * through the adapters of a frame and reads the mix back from the result, in the main and the
 * upper buffer and in the silence mask. The second feeds noise through the downmix and demands the
 * very floats that formulas written out here give. Both carve buffers for the largest bed and then
 * lower the channel count, as a conversion may widen a buffer in place.
 */
#include "engine/core/mixing/frame_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/mixing/downmix.h"
#include "tests/support/dirty_block.h"

namespace mivo {
namespace {

// Channel c enters as the constant c + 1, so that a result tells what was mixed into it.
TEST(FrameLayout, AdaptersTreatBothBuffersAlikeAndKeepTheMaskTrue) {
  constexpr float k = 0.707f;
  // Captures nothing, so that it converts to the plain function pointer of the table.
  const auto to_ten = [](mivo_vr_band_frame_s* frame) { frame_downmix(frame, 10, kDownmixKeepHeights); };
  const auto to_7_1 = [](mivo_vr_band_frame_s* frame) { frame_downmix(frame, 8, kDownmixPlain); };
  const struct {
    void (*adapt)(mivo_vr_band_frame_s*);
    uint32_t channels;
    bool heights;
    // With 8 channels the flag decides what the last pair is. As heights, 7 and 8 join the
    // surrounds at 0.707; without heights each side's two surrounds are summed first, as in (5 +
    // 7) * k = 12 * k.
    std::vector<float> expected;
  } kCases[] = {
      {frame_layout_to_six, 2, false, {1, 2, 0, 0, 0, 0}},
      {frame_layout_to_six, 8, true, {1, 2, 3, 4, 5 + 7 * k, 6 + 8 * k}},
      {frame_layout_to_eight, 8, false, {1, 2, 3, 4, 12 * k, 14 * k, 0, 0}},
      {frame_layout_to_eight, 10, true, {1, 2, 3, 4, 12 * k, 14 * k, 9, 10}},
      {frame_layout_to_twelve, 2, false, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {frame_layout_to_twelve, 6, false, {1, 2, 3, 4, 0, 0, 5, 6, 0, 0, 0, 0}},
      {frame_layout_to_twelve, 8, true, {1, 2, 3, 4, 0, 0, 5, 6, 7 * k, 8 * k, 7 * k, 8 * k}},
      {to_ten, 12, true, {1, 2, 3, 4, 5, 6, 7, 8, 20 * k, 22 * k}},
      {to_7_1, 12, true, {1 + 9 * k, 2 + 10 * k, 3, 4, 5, 6, 18 * k, 20 * k}},
  };
  for (const auto& [adapt, channels, heights, expected] : kCases) {
    SCOPED_TRACE(testing::Message() << channels << " to " << expected.size());
    test::DirtyBlock memory(2 * channel_buffers_size(kMaxBedChannels, kSlots, kBins));
    Carver carver(memory.get());
    mivo_vr_band_buffer_s upper = band_buffer_carve(carver, kMaxBedChannels, kSlots, 64);
    // The mask starts with no channel silent, so an adapter that adds an empty channel must mark
    // it itself. The upper buffer has its own number of bins, which an adapter must heed.
    mivo_vr_band_frame_s frame = {0, heights, band_buffer_carve(carver, kMaxBedChannels, kSlots, kBins),
                                  &upper};
    for_each_buffer(frame, [count = channels](auto& buffer) {
      buffer.channels = count;
      for (uint32_t i = 0; i < count * kSlots; ++i)
        std::fill_n(buffer.data[i / kSlots][i % kSlots], 2 * buffer.bins, i / kSlots + 1);
    });

    adapt(&frame);
    for (const mivo_vr_band_buffer_s& buffer : {frame.main, upper}) {
      ASSERT_EQ(buffer.channels, expected.size());
      for (uint32_t channel = 0; channel < buffer.channels; ++channel) {
        // The last float of the last slot shows that the mix reached the end of the buffer.
        EXPECT_NEAR(buffer.data[channel][kSlots - 1][2 * buffer.bins - 1], expected[channel], 0.002);
        EXPECT_EQ(frame.is_silent(channel), expected[channel] == 0);
      }
    }
  }
}

// Every sum and product is rounded in the order in which its formula is written, left to right.
TEST(Downmix, RoundsAsItsFormulasAreWritten) {
  // The formulas below leave out channel 3 in the stereo folds.
  constexpr float k = 0.707f, e = 0.45865f, f = 0.798051f, level = 0.3535f;
  using Bed = std::array<float, kMaxBedChannels>;
  // Works in place, on the copy that each fold receives by value, so the stored input stays
  // intact.
  const auto to_six = [](Bed& x) {
    x[4] = (x[4] + x[6]) * k;
    x[5] = (x[5] + x[7]) * k;
  };
  const struct {
    uint32_t channels;
    bool heights;
    downmix_type_e type;
    uint32_t outputs;
    std::function<std::vector<float>(Bed)> fold;
  } kCases[] = {
      {10, true, kDownmixPlain, 6,
       [&](Bed x) {
         to_six(x);
         // The heights are added after the surrounds have been scaled, so they are scaled once and
         // not twice.
         x[4] = x[4] + x[8] * k;
         x[5] = x[5] + x[9] * k;
         return std::vector(x.begin(), x.begin() + 6);
       }},
      {10, true, kDownmixKeepHeights, 8,
       [&](Bed x) {
         to_six(x);
         return std::vector{x[0], x[1], x[2], x[3], x[4], x[5], x[8], x[9]};
       }},
      {8, false, kDownmixPlain, 6,
       [&](Bed x) {
         to_six(x);
         return std::vector(x.begin(), x.begin() + 6);
       }},
      {8, false, kDownmixPlain, 2,
       [&](Bed x) {
         to_six(x);
         // Together the two terms weigh the centre by 0.707. A surround has already been scaled by
         // 0.707 in to_six, so it reaches its side at about 0.5.
         const float c = x[2] * level + x[2] * level;
         return std::vector{c + x[0] + (x[4] * level + x[4] * level),
                            x[1] + c + (x[5] * level + x[5] * level)};
       }},
      {8, true, kDownmixMatrixEncoded, 2,
       [](Bed x) {
         // The surrounds are subtracted on the left and added on the right, with the larger factor
         // f on their own side. The heights in 6 and 7 get the same factors as 4 and 5.
         return std::vector{k * x[2] + x[0] - f * x[4] - f * x[6] - e * x[5] - e * x[7],
                            k * x[2] + x[1] + e * x[4] + e * x[6] + f * x[5] + f * x[7]};
       }},
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-1, 1);
  for (const auto& [channels, heights, type, outputs, fold] : kCases) {
    SCOPED_TRACE(testing::Message() << channels << " to " << outputs << ", type " << type);
    test::DirtyBlock memory(channel_buffers_size(kMaxBedChannels, kSlots, kBins));
    Carver carver(memory.get());
    mivo_vr_band_buffer_s buffer = band_buffer_carve(carver, kMaxBedChannels, kSlots, kBins);
    buffer.channels = channels;
    std::vector<Bed> input(kSlots * 2 * kBins, Bed{});
    for (uint32_t channel = 0; channel < channels; ++channel) {
      // Index i runs over the slots and the floats within them, so input[i] gathers one sample of
      // each channel, as a fold takes it.
      for (uint32_t i = 0; i < input.size(); ++i)
        buffer.data[channel][i / (2 * kBins)][i % (2 * kBins)] = input[i][channel] = sample(random);
    }

    downmix_apply(&buffer, outputs, type, heights);
    ASSERT_EQ(buffer.channels, outputs);
    size_t differing = 0;
    for (uint32_t i = 0; i < input.size(); ++i) {
      const std::vector<float> expected = fold(input[i]);
      // Compared without a tolerance: a sum taken in another order, or a fused multiply-add that
      // rounds once instead of twice, can differ in the last bit.
      for (uint32_t channel = 0; channel < outputs; ++channel)
        differing += buffer.data[channel][i / (2 * kBins)][i % (2 * kBins)] != expected[channel];
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace mivo
