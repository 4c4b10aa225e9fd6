/*
 * Checks that LinearArena grants aligned blocks up to its last byte, and that a refusal leaves the
 * cursor alone.
 */
#include "utils/portable/linear_arena.h"

#include <gtest/gtest.h>

namespace {

TEST(LinearArena, GrantsExactlyWhatFitsAndStartsOverAfterARewind) {
  alignas(4) uint8_t pool[64];
  LinearArena arena = {pool, sizeof pool, pool};

  EXPECT_EQ(arena.Allocate(0, 2), pool);
  // From offset 2, aligning to 4 leaves 60 bytes; SIZE_MAX must not wrap round into a fit.
  EXPECT_EQ(arena.Allocate(4, 61), nullptr);
  EXPECT_EQ(arena.Allocate(4, SIZE_MAX), nullptr);
  EXPECT_EQ(arena.cursor, pool + 2);
  EXPECT_EQ(arena.Allocate(4, 60), pool + 4);
  EXPECT_EQ(arena.Allocate(1, 1), nullptr);

  arena.Rewind();
  EXPECT_EQ(arena.Allocate(4, 1), pool);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.Allocate(7, 1)) % 7, 0u);
  EXPECT_EQ(LinearArena().Allocate(1, 0), nullptr);
}

}  // namespace
