// What the DLL knows of itself. There is one in the process.
#pragma once

#include <atomic>

#include "platform/com.h"

class CVelmarApoDllModule {
 public:
  void Attach(HMODULE instance) { m_instance = instance; }

  void LockServer(bool lock) { m_serverLocks += lock ? 1 : -1; }
  bool CanUnload() const { return ModuleReference::Count() == 0 && m_serverLocks == 0; }

  // In registration.cpp. If the class or the type library fails, the APO records are removed again.
  HRESULT DllRegisterServer() const;
  // Leaves the APO records if the class or the type library cannot be removed.
  HRESULT DllUnregisterServer() const;

 private:
  HMODULE m_instance = nullptr;
  std::atomic<long> m_serverLocks = 0;
};
