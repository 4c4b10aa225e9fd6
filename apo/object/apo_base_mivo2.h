// What this product adds to the base: a ceiling on the streams that are processed at once, a bypass key of
// its own, its list of effects, and the session through which another process sends eye coordinates.
#pragma once

#include "apo/object/apo_base.h"
#include "utils/shared_memory/shared_memory_session_client.h"

class CApoBaseMivo2 : public CApoBase {
 public:
  // A lock counts until the next unlock, even if it fails. A second lock first unlocks.
  STDMETHODIMP LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs, UINT32 outputCount,
                              APO_CONNECTION_DESCRIPTOR** outputs) override;
  STDMETHODIMP UnlockForProcess() override;

  STDMETHODIMP GetControllableSystemEffectsList(AUDIO_SYSTEMEFFECT** effects, UINT* count,
                                                HANDLE changed) override;

 protected:
  CApoBaseMivo2();
  ~CApoBaseMivo2() override;

  // The class that holds the wrapper calls this before it destroys it.
  void UnlockIfLocked();

  bool CheckInitBypassFlag() override;
  bool CheckRuntimeBypassFlag() override;

 private:
  AUDIO_SYSTEMEFFECT VirtualizerEffect(uint32_t outputMode);
  void LogInstanceCount() const;

  void ConnectSession();
  // On the session's watch loop, which runs only while the object is locked. Must not take m_mutex: the
  // unlock holds it while it waits for the loop.
  void HandleRealTimeParams(const uint8_t* data, uint32_t size);

  bool m_locked = false;
  SharedMemorySessionClient2 m_session{m_logger};
};
