// What this product adds to the base: a ceiling on the streams that are processed at once, a bypass key of
// its own, and its list of effects.
#pragma once

#include "apo/object/apo_base.h"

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

  bool m_locked = false;
};
