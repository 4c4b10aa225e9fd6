#include "utils/rt_memory_block.h"

#include <windows.h>

#include <bit>

namespace {

// Null outside the audio engine's process.
template <typename Function>
Function* AudioEngineExport(const char* name) {
  const HMODULE engine = GetModuleHandleW(L"audioeng.dll");
  return engine ? std::bit_cast<Function*>(GetProcAddress(engine, name)) : nullptr;
}

}  // namespace

bool RtMemoryBlock::Allocate(size_t size) {
  Free();
  void* memory = nullptr;
  auto* allocate = AudioEngineExport<HRESULT WINAPI(size_t, void**)>("AERT_Allocate");
  m_fromEngine = allocate && SUCCEEDED(allocate(size, &memory));
  if (!m_fromEngine) {
    memory = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!memory) return false;
    m_locked = VirtualLock(memory, size);
  }
  m_pointer = static_cast<uint8_t*>(memory);
  m_size = size;
  return true;
}

bool RtMemoryBlock::AllocateAligned(size_t size, size_t align) {
  const auto misalignment = [&] { return reinterpret_cast<uintptr_t>(m_pointer) % align; };
  if (!Allocate(size)) return false;
  if (align < 2 || misalignment() == 0) return true;
  Free();
  if (align > SIZE_MAX - size || !Allocate(size + align)) return false;
  m_alignOffset = align - misalignment();
  return true;
}

bool RtMemoryBlock::Ensure(size_t size) { return (m_pointer && Size() >= size) || Allocate(size); }

void RtMemoryBlock::Free() {
  if (m_locked) VirtualUnlock(m_pointer, m_size);
  if (m_fromEngine) {
    if (auto* release = AudioEngineExport<HRESULT WINAPI(void*)>("AERT_Free")) release(m_pointer);
  } else if (m_pointer) {
    VirtualFree(m_pointer, 0, MEM_RELEASE);
  }
  m_pointer = nullptr;
  m_size = m_alignOffset = 0;
  m_locked = m_fromEngine = false;
}
