// In place of std::recursive_mutex, which has no destructor under MinGW-w64: each one would leave a heap
// block and, once contended, an event behind in the audio engine's process.
#pragma once

#include <windows.h>

class RecursiveMutex {
 public:
  RecursiveMutex() { InitializeCriticalSection(&m_section); }
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;
  ~RecursiveMutex() { DeleteCriticalSection(&m_section); }

  void lock() { EnterCriticalSection(&m_section); }
  void unlock() { LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
};
