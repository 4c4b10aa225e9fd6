// A bump allocator over a fixed pool. Nothing is freed singly; the whole pool is rewound.
#pragma once

#include <cstddef>
#include <cstdint>

struct LinearArena {
  uint8_t* base = nullptr;
  size_t capacity = 0;        // 0: no pool
  uint8_t* cursor = nullptr;  // the next free byte

  // Null, with the cursor unmoved, when the block does not fit. `align` need not be a power of two.
  // The block holds whatever its last user left in it.
  void* Allocate(size_t align, size_t size);

  void Rewind() { cursor = base; }
};
