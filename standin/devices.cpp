#include "standin/devices.h"

#include <algorithm>

namespace standin {

HRESULT Device::OpenPropertyStore(DWORD, IPropertyStore** store) {
  return m_store->QueryInterface(IID_PPV_ARGS(store));
}

HRESULT Device::GetId(LPWSTR* id) {
  *id = AllocateTaskMemory<wchar_t>(m_id.size() + 1).release();
  if (!*id) return E_OUTOFMEMORY;
  std::copy_n(m_id.c_str(), m_id.size() + 1, *id);
  return S_OK;
}

HRESULT Device::GetState(DWORD* state) {
  *state = DEVICE_STATE_ACTIVE;
  return S_OK;
}

HRESULT DeviceCollection::GetCount(UINT* count) {
  *count = static_cast<UINT>(m_devices.size());
  return S_OK;
}

HRESULT DeviceCollection::Item(UINT index, IMMDevice** device) {
  return index < m_devices.size() ? m_devices[index]->QueryInterface(IID_PPV_ARGS(device)) : E_INVALIDARG;
}

void DeviceEnumerator::Add(Device* device) {
  const std::lock_guard lock(m_devicesMutex);
  m_devices.emplace_back(device);
}

void DeviceEnumerator::Remove(Device* device) {
  const std::lock_guard lock(m_devicesMutex);
  std::erase_if(m_devices, [&](const ComPtr<Device>& known) { return known.Get() == device; });
}

void DeviceEnumerator::AnnounceChange(const Device& device, const PROPERTYKEY& key) {
  const std::lock_guard lock(m_clientsMutex);
  for (IMMNotificationClient* client : m_clients) client->OnPropertyValueChanged(device.Id().c_str(), key);
}

size_t DeviceEnumerator::ClientCount() {
  const std::lock_guard lock(m_clientsMutex);
  return m_clients.size();
}

HRESULT DeviceEnumerator::GetDevice(LPCWSTR id, IMMDevice** device) {
  if (!id || !device) return E_POINTER;
  const std::lock_guard lock(m_devicesMutex);
  for (const ComPtr<Device>& known : m_devices) {
    if (known->Id() == id) return known->QueryInterface(IID_PPV_ARGS(device));
  }
  *device = nullptr;
  return E_NOTFOUND;
}

HRESULT DeviceEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient* client) {
  const std::lock_guard lock(m_clientsMutex);
  m_clients.push_back(client);
  return S_OK;
}

HRESULT DeviceEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient* client) {
  const std::lock_guard lock(m_clientsMutex);
  const auto registered = std::ranges::find(m_clients, client);
  if (registered == m_clients.end()) return E_NOTFOUND;
  m_clients.erase(registered);
  return S_OK;
}

HRESULT DeviceEnumerator::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  return outer ? CLASS_E_NOAGGREGATION : QueryInterface(iid, out);
}

}  // namespace standin
