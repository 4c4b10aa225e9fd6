/*
 * Tests a queue of metadata frames that are looked up by offset, and the decoding of a frame into
 * elements and a mix. Each test starts with an empty queue inside the fixture's own memory block;
 * scenes are filled in, pushed, and read back through the fixture's shared elements and mix, which
 * the next lookup reuses. For order and timing, a frame's gain serves as its tag and shows which
 * frame is in force. For decoding, the fields of the elements and of the mix are compared.
 */
#include "engine/spatial/objects/metadata_queue.h"

#include <gtest/gtest.h>

#include "tests/support/dirty_block.h"
#include "tests/support/object_scene.h"

namespace {

using namespace mivo;
using test::ObjectScene;

class MetadataQueue : public testing::Test {
 protected:
  static constexpr metadata_limits_s kLimits = {16, 8};
  static constexpr uint32_t kCapacity = 12, kWindow = 24576;

  // A frame that is known by its gain. The queue has to keep a copy.
  void push(int16_t tag, uint32_t offset, uint16_t base_offset = 0) {
    ObjectScene scene(1);
    scene.record(0).gain = tag;
    scene.frame.base_offset = base_offset;
    metadata_queue_push(queue, &scene.frame, offset);
  }

  metadata_update_s look(uint32_t offset, uint32_t max_age = kWindow) {
    return metadata_queue_elements_at(queue, offset, max_age, &mix, elements.data());
  }

  // 0 if no frame is in force.
  int32_t tag_at(uint32_t offset, uint32_t max_age = kWindow) {
    return look(offset, max_age).elements > 0 ? elements[0].gain : 0;
  }

  uint32_t decode(const ObjectScene& scene, uint32_t offset = 0) {
    metadata_queue_push(queue, &scene.frame, 0);
    return look(offset).elements;
  }

  // Has to stay ahead of the queue: members are initialised in this order, and the queue is built
  // inside this block.
  test::DirtyBlock memory{metadata_queue_size(kLimits, kCapacity)};
  metadata_queue_s* queue = metadata_queue_init(kLimits, kCapacity, kWindow, memory.get());
  metadata_decoded_mix_s mix{};
  std::array<object_element_s, kLimits.objects> elements{};
};

TEST_F(MetadataQueue, DropsTheOldestWhenFullAndTheLaterOnesOnAnEarlierPush) {
  for (int16_t tag = 1; tag <= 13; ++tag) push(tag, 100u * tag);
  EXPECT_TRUE(metadata_queue_full(queue));
  EXPECT_EQ(tag_at(199), 0);
  for (int16_t tag = 2; tag <= 13; ++tag) EXPECT_EQ(tag_at(100u * tag + 99), tag);

  // Frames from offset 500 on, tags 5 to 13, give way to the new one. Tags 2, 3 and 4 stay in
  // front of it, so it stands at index 3.
  push(20, 500);
  EXPECT_FALSE(metadata_queue_full(queue));
  EXPECT_EQ(tag_at(499), 4);
  EXPECT_EQ(tag_at(2000), 20);
  EXPECT_EQ(metadata_queue_index_at(queue, 2000, kWindow), 3);
}

TEST_F(MetadataQueue, KeepsAFrameInForceUntilTheNextUpdateOrTheEndOfTheWindow) {
  push(1, 100);
  push(2, 200, 50);
  // The second frame starts at 200 + 50 = 250. At 249 the first is 149 old, one more than the next
  // check allows.
  EXPECT_EQ(tag_at(249), 1);
  EXPECT_EQ(tag_at(249, 148), 0);
  EXPECT_EQ(metadata_queue_block_start(queue, 249, kWindow), 100);
  EXPECT_EQ(metadata_queue_block_start(queue, 99, kWindow), std::nullopt);
  EXPECT_EQ(metadata_queue_next_update(queue, 101), 250);
  EXPECT_EQ(metadata_queue_next_update(queue, 251), std::nullopt);

  // The advance by 24775 takes the second frame's start from 250 to -24525, which is 51 - 24576.
  // Its push offset goes from 200 to -24575, and one more step puts that a full window back; the
  // frame is then gone although its start is only 24526 back.
  metadata_queue_advance(queue, kWindow + 199);
  EXPECT_EQ(tag_at(0), 2);
  EXPECT_EQ(metadata_queue_block_start(queue, 0, kWindow), 51 - int32_t{kWindow});
  metadata_queue_advance(queue, 1);
  EXPECT_EQ(tag_at(0), 0);
}

TEST_F(MetadataQueue, GivesEachUpdatePointItsRecordModeAndRamp) {
  ObjectScene scene(2, 6);
  scene.frame.base_offset = 10;
  // Points count in steps of 32, so point 5 starts at 10 + 5 * 32 = 170. At 175 its ramp of 20 has
  // 15 left.
  for (uint16_t point = 0; point < 6; ++point) scene.frame.update_points[point] = {point, 20};
  scene.record(1, 5).x = 77;
  scene.frame.has_element_modes = 1;
  // An element has two bytes of modes, two bits to a point. Element 1 starts at byte 2, so its
  // point 5 is in bits 2 and 3 of byte 3.
  scene.modes[3] = 2 << 2;
  scene.head_locked[1] = 1 << 5;

  EXPECT_EQ(decode(scene, 9), 0u);
  EXPECT_EQ(look(169).remaining_ramp, 0u);
  EXPECT_EQ(std::tuple(elements[1].x, elements[1].mode, elements[1].present), std::tuple(0, 0u, true));
  EXPECT_EQ(look(175).remaining_ramp, 15u);
  EXPECT_EQ(std::tuple(elements[1].x, elements[1].mode, elements[1].present), std::tuple(77, 2u, false));
}

TEST_F(MetadataQueue, DecodesChannelsThenLayoutSpeakersThenObjects) {
  ObjectScene scene(15);
  scene.add_channels(0x10005);
  scene.add_channels(0x4);
  scene.set_layout(2);
  // Without has_height the z of 900 is dropped. Size mode 1 takes the first size for all three
  // axes, so 5, 6, 7 becomes 5, 5, 5.
  scene.record(12) = {.z = 900, .zone = MIVO_VR_ZONE_NO_BACK};
  scene.record(13) = {.size_gain = 1536, .z = 900, .has_height = 1, .size_mode = 1, .size = {5, 6, 7}};
  scene.record(14) = {.inactive = 1, .size_mode = 2, .snap = 1};
  ASSERT_EQ(decode(scene), 15u);

  const uint32_t kCodes[] = {1, 3, 17, 3};
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(std::pair(elements[i].type, elements[i].channel_code), std::pair(kElementChannel, kCodes[i]));
  for (uint32_t i = 4; i < 12; ++i)
    EXPECT_EQ(std::pair(elements[i].layout_family(), elements[i].speaker_number), std::pair(2u, i + 1));
  const object_element_s point = {
      .type = kElementPoint, .zone = 3, .present = true, .mode = 3, .active = true};
  const object_element_s sized = {.type = kElementSized,
                                  .z = 900,
                                  .has_height = true,
                                  .size = {5, 5, 5},
                                  .size_gain = 2,
                                  .present = true,
                                  .mode = 3,
                                  .active = true};
  const object_element_s snapped = {.type = kElementPoint, .force_flags = {1, 0}, .present = true, .mode = 3};
  EXPECT_EQ(elements[12], point);
  EXPECT_EQ(elements[13], sized);
  EXPECT_EQ(elements[14], snapped);
}

TEST_F(MetadataQueue, DecodesOnlyTheDownmixCodesOfChannelsThatArePresent) {
  ObjectScene scene(3);
  scene.add_channels(0x3008);  // the LFE and the top back pair
  scene.frame.has_downmix = 1;
  scene.downmix = {.in_use = 1,
                   .centre_to_front = 4,
                   .side_to_front = 9,
                   .lfe_to_front = 31,
                   .top_back = {.to_side = 2},
                   .top_to_top_middle = 6};
  decode(scene);
  EXPECT_EQ(elements[0].type, kElementChannelWithDownmix);
  // Factors are whole multiples of 1/4096, so scaling them back compares exactly. The centre
  // factor is decoded even though the mask holds only the LFE and the top back pair.
  EXPECT_EQ(mix.downmix.centre_to_front * 4096, 2900);
  EXPECT_EQ(mix.downmix.side_to_front, 0);
  EXPECT_EQ(mix.downmix.lfe_to_front * 4096, 217);
  EXPECT_EQ(mix.downmix.top_back.to_side, 1);
  EXPECT_EQ(mix.downmix.top_to_top_middle * 4096, 2053);

  const metadata_decoded_mix_s before = mix;
  scene.downmix.top_front.to_side = 5;
  decode(scene);
  EXPECT_FALSE(metadata_mix_changed(&before, &mix));
  scene.downmix.top_back.to_side = 5;
  decode(scene);
  EXPECT_TRUE(metadata_mix_changed(&before, &mix));
}

}  // namespace
