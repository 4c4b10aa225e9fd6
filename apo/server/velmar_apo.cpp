#include "apo/server/velmar_apo.h"

#include "apo/server/registration.h"

CVelmarAPO::CVelmarAPO(IUnknown* outer) : m_controller(outer ? outer : &m_inner) {
  m_info.arena = {m_pool, sizeof m_pool, m_pool};
  m_wrapper = &m_libraryWrapper;
}

CVelmarAPO::~CVelmarAPO() { UnlockIfLocked(); }

HRESULT CVelmarAPO::CreateInstance(IUnknown* outer, REFIID iid, void** out) try {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && iid != __uuidof(IUnknown)) return CLASS_E_NOAGGREGATION;
  InnerUnknown& inner = (new CVelmarAPO(outer))->m_inner;
  const HRESULT result = inner.QueryInterface(iid, out);
  inner.Release();
  return result;
} catch (const std::exception&) {
  return E_OUTOFMEMORY;
}

const APO_REG_PROPERTIES* CVelmarAPO::GetApoRegProperties() const { return &ApoRegProperties; }

IUnknown* CVelmarAPO::FindInterface(REFIID iid) {
  IAudioSystemEffects3* effects = this;
  const struct {
    const IID& iid;
    IUnknown* table;
  } map[] = {
      {__uuidof(IUnknown), m_controller == &m_inner ? static_cast<IUnknown*>(effects) : &m_inner},
      {__uuidof(IAudioSystemEffects), effects},
      {__uuidof(IAudioSystemEffects2), effects},
      {__uuidof(IAudioSystemEffects3), effects},
      {__uuidof(IMMNotificationClient), static_cast<IMMNotificationClient*>(this)},
      {__uuidof(IAudioProcessingObjectNotifications),
       static_cast<IAudioProcessingObjectNotifications*>(this)},
      {__uuidof(IAudioProcessingObjectRT), static_cast<IAudioProcessingObjectRT*>(this)},
      {__uuidof(IAudioProcessingObject), static_cast<IAudioProcessingObject*>(this)},
      {__uuidof(IAudioProcessingObjectConfiguration),
       static_cast<IAudioProcessingObjectConfiguration*>(this)},
      {__uuidof(IVelmarApoType), static_cast<IVelmarApoType*>(this)},
      {__uuidof(IVelmarApoSampleRate), static_cast<IVelmarApoSampleRate*>(this)},
  };
  for (const auto& entry : map) {
    if (entry.iid == iid) return entry.table;
  }
  return nullptr;
}

HRESULT CVelmarAPO::InnerUnknown::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = ComPtr(m_object.FindInterface(iid)).Detach();
  return *out ? S_OK : E_NOINTERFACE;
}

ULONG CVelmarAPO::InnerUnknown::AddRef() { return ++m_references; }

ULONG CVelmarAPO::InnerUnknown::Release() {
  const ULONG left = --m_references;
  if (left == 0) {
    // The destructor may unlock, and the enumerator may then take and drop a reference.
    m_references = 1;
    delete &m_object;
  }
  return left;
}
