/*
 * Checks an aligned block that keeps its memory while it is large enough and loses it when an
 * allocation fails.
 */
#include "utils/rt_memory_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RtMemoryBlock, IsAlignedWritableAndKeptWhileLargeEnough) {
  RtMemoryBlock block;
  // 4099 is not a power of two, so ordinary alignment would not do.
  ASSERT_TRUE(block.AllocateAligned(10000, 4099));
  void* data = block.Data();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 4099, 0u);
  ASSERT_GE(block.Size(), 10000u);
  std::memset(data, 1, block.Size());

  EXPECT_TRUE(block.Ensure(10000));
  EXPECT_EQ(block.Data(), data);
  EXPECT_TRUE(block.Ensure(100000));
  EXPECT_EQ(block.Size(), 100000u);

  EXPECT_FALSE(block.Allocate(SIZE_MAX / 2));
  EXPECT_EQ(block.Data(), nullptr);
}

}  // namespace
