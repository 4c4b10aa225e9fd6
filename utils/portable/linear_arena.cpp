#include "utils/portable/linear_arena.h"

void* LinearArena::Allocate(size_t align, size_t size) {
  if (capacity == 0) return nullptr;
  const size_t misalignment = align > 1 ? reinterpret_cast<uintptr_t>(cursor) % align : 0;
  const size_t padding = misalignment ? align - misalignment : 0;
  const size_t room = capacity - static_cast<size_t>(cursor - base);
  if (padding > room || size > room - padding) return nullptr;

  uint8_t* block = cursor + padding;
  cursor = block + size;
  return block;
}
