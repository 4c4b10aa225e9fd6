// Memory that the real-time thread can touch without a page fault.
#pragma once

#include <cstddef>
#include <cstdint>

// Comes from the audio engine's real-time allocator, or else from pages that are locked if Windows allows.
class RtMemoryBlock {
 public:
  RtMemoryBlock() = default;
  ~RtMemoryBlock() { Free(); }
  RtMemoryBlock(const RtMemoryBlock&) = delete;
  RtMemoryBlock& operator=(const RtMemoryBlock&) = delete;

  // Both replace the present block, and leave none if they fail.
  bool Allocate(size_t size);
  bool AllocateAligned(size_t size, size_t align);
  // Keeps a block that is large enough.
  bool Ensure(size_t size);
  void Free();

  void* Data() const { return m_pointer + m_alignOffset; }
  size_t Size() const { return m_size - m_alignOffset; }

 private:
  size_t m_size = 0;
  size_t m_alignOffset = 0;
  uint8_t* m_pointer = nullptr;
  bool m_locked = false;
  bool m_fromEngine = false;
};
