// Holds the audio-sharing block for one test or rendering at a time. The block's name is the same for every
// process, and tests run side by side in one Wine.
#pragma once

#include <windows.h>

#include "platform/com.h"

namespace test {

struct ExclusiveSharing {
  ExclusiveSharing() { WaitForSingleObject(mutex.get(), INFINITE); }
  ~ExclusiveSharing() { ReleaseMutex(mutex.get()); }
  KernelHandle mutex{CreateMutexW(nullptr, FALSE, L"Global\\velmar-tests-audio-sharing")};
};

}  // namespace test
