#include "engine/core/mixing/frame_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/mixing/downmix.h"
#include "tests/support/dirty_block.h"

namespace mivo {
namespace {

// Channel c enters as the constant c + 1, so that a result tells what was mixed into it.
TEST(FrameLayout, AdaptersTreatBothBuffersAlikeAndKeepTheMaskTrue) {
  constexpr float k = 0.707f;
  const auto to_ten = [](mivo_vr_band_frame_s* frame) { frame_downmix(frame, 10, kDownmixKeepHeights); };
  const auto to_7_1 = [](mivo_vr_band_frame_s* frame) { frame_downmix(frame, 8, kDownmixPlain); };
  const struct {
    void (*adapt)(mivo_vr_band_frame_s*);
    uint32_t channels;
    bool heights;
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
        EXPECT_NEAR(buffer.data[channel][kSlots - 1][2 * buffer.bins - 1], expected[channel], 0.002);
        EXPECT_EQ(frame.is_silent(channel), expected[channel] == 0);
      }
    }
  }
}

}  // namespace
}  // namespace mivo
