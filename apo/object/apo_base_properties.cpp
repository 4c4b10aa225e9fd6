// The two roads by which a changed property reaches the library.
#include <system_error>

#include "apo/object/apo_base.h"

namespace {

// Takes ownership of the string that GetId allocates. A null device or a failed call gives an
// empty pointer.
TaskMemory<wchar_t> IdOf(IMMDevice* device) {
  LPWSTR id = nullptr;
  return TaskMemory<wchar_t>(device && SUCCEEDED(device->GetId(&id)) ? id : nullptr);
}

// Two devices without a readable id do not count as the same, so a change whose origin is unknown
// is ignored. The comparison is ordinal and ignores case.
bool IsSameDevice(IMMDevice* one, IMMDevice* other) {
  const auto oneId = IdOf(one), otherId = IdOf(other);
  return oneId && otherId && CompareStringOrdinal(oneId.get(), -1, otherId.get(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

// Sorts a change by key: the system's own effects switch goes to m_runtimeBypass, anything else to
// the library. A null key, as LockForProcess passes it, stands for all keys. The switch is only
// stored here; callers on its path call UpdateBypassFlag afterwards.
void CApoBase::UpdatePropertyKeys(const PROPERTYKEY* key, IPropertyStore* store) {
  if (IsDisableSysFxKey(key)) {
    const std::lock_guard lock(m_bypassMutex);
    // If the value can't be read, the last known m_runtimeBypass stays in force.
    if (const auto disabled = ReadDwordProperty(*key, store)) {
      m_runtimeBypass = *disabled;
      Log(m_logger, LogLevel::kInfo, L"PKEY_AudioEndpoint_Disable_SysFx = [%d]", *disabled);
    }
  } else if (store && m_wrapper->GetLibraryState()) {
    // Without a library nothing is lost: the next lock reads every key.
    const std::lock_guard lock(m_wrapperKeysMutex);
    m_wrapper->UpdatePropertyKeys(key, store);
  }
  // Independent of the branches above, so listeners hear of a changed effect state even while no
  // library is loaded. The full read at lock time has no key and signals nothing.
  if (key && IsEffectStatePropertyKey(key)) SignalEffectsChange();
}

// ---- After the third init form: the audio engine's notifications ----

void CApoBase::HandleNotification(APO_NOTIFICATION* notification) try {
  // The lock and unlock hold the same mutex while they set up or close the library, so a
  // notification is handled before or after that, not in the middle.
  const std::lock_guard lock(m_mutex);
  if (!notification || notification->type != APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE) return;
  const auto& change = notification->audioEndpointPropertyChange;
  if (!IsSameDevice(change.endpoint, m_device.Get())) return;
  UpdatePropertyKeys(&change.propertyKey, change.propertyStore);
  UpdateBypassFlag();
} catch (const std::bad_alloc&) {
  // A lost change does less harm than an exception in the audio engine.
}

// ---- Otherwise: the MMDevice API's callbacks, and a worker so that those are not held up ----

void CApoBase::StartPropertyDelivery() {
  // StopPropertyDelivery leaves this flag set. Without the reset, the worker of a second locked
  // period would leave its loop at once.
  m_workerStop = false;
  try {
    // Without an event the worker could not be woken, so none is started and the check below
    // reports it.
    if (m_workerEvent) m_worker = std::thread(&CApoBase::NotificationWorkerLoop, this);
  } catch (const std::system_error&) {
    // Reported below. The stream goes on with the values that it has.
  }
  if (m_worker.joinable()) {
    // Only once the worker exists, so that queued keys have someone to take them. The result is
    // not used: if registration fails, the stream runs on without updates.
    RegisterEndpointNotification();
  } else {
    Log(m_logger, LogLevel::kError, L"The property-change worker could not be started.");
  }
}

// Does nothing if no worker runs, which covers the third init form and a repeated unlock.
// Otherwise the order matters: the source of new keys is cut off first, and the flag is set before
// the event, so that the worker finds it set when it wakes. The caller may hold m_mutex during the
// join, so the worker must not take it.
void CApoBase::StopPropertyDelivery() {
  if (!m_worker.joinable()) return;
  UnregisterEndpointNotification();
  m_workerStop = true;
  SetEvent(m_workerEvent.get());
  m_worker.join();
}

void CApoBase::NotificationWorkerLoop() {
  while (!m_workerStop) {
    WaitForSingleObject(m_workerEvent.get(), INFINITE);
    // Empties the queue on each wake-up, because several SetEvent calls may merge into one: three
    // keys pushed before the worker wakes are all handled in this one pass. Keys still queued at
    // the stop are handled too, before the flag is tested again.
    while (const std::optional<PROPERTYKEY> key = m_changedKeys.Pop()) {
      // Inside the inner loop, so that a failed allocation costs one key and neither ends the
      // thread nor skips the keys behind it.
      try {
        UpdatePropertyKeys(&*key, m_info.endpoint_store.Get());
      } catch (const std::bad_alloc&) {
        // As above.
      }
    }
  }
}

HRESULT CApoBase::CreateEnumerator(ComPtr<IMMDeviceEnumerator>& enumerator) const {
  const HRESULT result =
      CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(enumerator.Put()));
  return SUCCEEDED(result)
             ? result
             : LogFailure(result, L"CoCreateInstance for MMDeviceEnumerator failed: [0x%.8x]%s");
}

// Hands out a reference of its own, so that the caller can use the enumerator without holding
// m_callbackMutex, even if UnregisterEndpointNotification clears the member meanwhile.
ComPtr<IMMDeviceEnumerator> CApoBase::RegisteredEnumerator() {
  const std::lock_guard lock(m_callbackMutex);
  return m_enumerator;
}

HRESULT CApoBase::RegisterEndpointNotification() {
  ScopeTrace trace(m_logger);
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT result = CreateEnumerator(enumerator);
  if (FAILED(result)) return result;
  result = enumerator->RegisterEndpointNotificationCallback(this);
  if (FAILED(result)) return LogFailure(result, L"RegisterEndpointNotificationCallback failed: [0x%.8x]%s");
  // Stored only after success, so a filled m_enumerator means that this object is registered. A
  // callback that arrives before this line finds it empty, and GetEndpointGuid creates an
  // enumerator for itself.
  const std::lock_guard lock(m_callbackMutex);
  m_enumerator = enumerator;
  return result;
}

HRESULT CApoBase::UnregisterEndpointNotification() {
  ScopeTrace trace(m_logger);
  // The mutex is held for the copy alone, not across the call below, because a callback running at
  // that time needs it in GetEndpointGuid.
  const ComPtr<IMMDeviceEnumerator> enumerator = RegisteredEnumerator();
  if (!enumerator) return S_OK;
  const HRESULT result = enumerator->UnregisterEndpointNotificationCallback(this);
  if (FAILED(result)) LogFailure(result, L"UnregisterEndpointNotificationCallback failed: [0x%.8x]%s");
  const std::lock_guard lock(m_callbackMutex);
  m_enumerator.Reset();
  return result;
}

HRESULT CApoBase::GetEndpointGuid(LPCWSTR deviceId, std::wstring& guid) {
  ScopeTrace trace(m_logger);
  ComPtr<IMMDeviceEnumerator> enumerator = RegisteredEnumerator();
  HRESULT result = enumerator ? S_OK : CreateEnumerator(enumerator);
  if (FAILED(result)) return result;

  ComPtr<IMMDevice> device;
  result = enumerator->GetDevice(deviceId, device.Put());
  if (FAILED(result)) return LogFailure(result, L"GetDevice failed: [0x%.8x]%s");
  ComPtr<IPropertyStore> store;
  result = device->OpenPropertyStore(STGM_READ, store.Put());
  if (FAILED(result)) return LogFailure(result, L"OpenPropertyStore failed: [0x%.8x]%s");
  result = ReadEndpointGuid(*store.Get(), guid);
  if (FAILED(result)) return LogFailure(result, L"Get audio endpoint GUID failed: [0x%.8x]%s");
  Log(m_logger, LogLevel::kInfo, L"Endpoint GUID: \"%s\", Device ID: \"%s\" ", guid, deviceId);
  return S_OK;
}

// Runs on a thread of the MMDevice API. It drops changes of other endpoints, applies the effects
// switch at once and leaves every other key to the worker, since the library's update may take
// time.
HRESULT CApoBase::OnPropertyValueChanged(LPCWSTR deviceId, const PROPERTYKEY key) try {
  ScopeTrace trace(m_logger);
  Log(m_logger, LogLevel::kInfo, L"device ID: \"%s\"", deviceId);
  const GUID& set = key.fmtid;
  Log(m_logger, LogLevel::kInfo,
      L"Changed device property: {%8.8x-%4.4x-%4.4x-%2.2x%2.2x-%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x}#%d", set.Data1,
      set.Data2, set.Data3, set.Data4[0], set.Data4[1], set.Data4[2], set.Data4[3], set.Data4[4],
      set.Data4[5], set.Data4[6], set.Data4[7], key.pid);

  std::wstring guid;
  HRESULT result = GetEndpointGuid(deviceId, guid);
  // The comparison below is exact, so m_endpointGuid has to be in upper case as well: "{ab12"
  // becomes "{AB12" here.
  CharUpperW(guid.data());
  if (guid != m_endpointGuid) return result;

  if (IsDisableSysFxKey(&key)) {
    UpdatePropertyKeys(&key, m_effectsStore.Get());
  } else if (m_changedKeys.Push(key)) {
    // After the push, so that the woken worker finds the key in the queue.
    SetEvent(m_workerEvent.get());
  } else {
    // The key could not be queued and this change is lost to the library until a later lock reads
    // all keys again.
    result = E_OUTOFMEMORY;
  }
  UpdateBypassFlag();
  return result;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// The interface demands this method and the three after it. They only log, as the object depends
// on property changes alone.
HRESULT CApoBase::OnDeviceStateChanged(LPCWSTR deviceId, DWORD) {
  ScopeTrace trace(m_logger);
  Log(m_logger, LogLevel::kInfo, L"device ID: \"%s\"", deviceId);
  return S_OK;
}

HRESULT CApoBase::OnDeviceAdded(LPCWSTR deviceId) {
  ScopeTrace trace(m_logger);
  Log(m_logger, LogLevel::kInfo, L"device ID: \"%s\"", deviceId);
  return S_OK;
}

HRESULT CApoBase::OnDeviceRemoved(LPCWSTR deviceId) {
  ScopeTrace trace(m_logger);
  Log(m_logger, LogLevel::kInfo, L"device ID: \"%s\"", deviceId);
  return S_OK;
}

HRESULT CApoBase::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR deviceId) {
  ScopeTrace trace(m_logger);
  Log(m_logger, LogLevel::kInfo, L"Default device ID: \"%s\"", deviceId);
  return S_OK;
}
