// As much of the MMDevice API as a processing object meets.
#pragma once

#include "standin/property_store.h"

#include <mmdeviceapi.h>

namespace standin {

class Device final : public ComObject<IMMDevice> {
 public:
  explicit Device(std::wstring id) : m_id(std::move(id)) {}

  const std::wstring& Id() const { return m_id; }
  PropertyStore& Store() const { return *m_store.Get(); }

  STDMETHODIMP Activate(REFIID, DWORD, PROPVARIANT*, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP OpenPropertyStore(DWORD access, IPropertyStore** store) override;
  STDMETHODIMP GetId(LPWSTR* id) override;
  STDMETHODIMP GetState(DWORD* state) override;

 private:
  const std::wstring m_id;
  const ComPtr<PropertyStore> m_store = MakeComObject<PropertyStore>();
};

class DeviceCollection final : public ComObject<IMMDeviceCollection> {
 public:
  explicit DeviceCollection(std::vector<ComPtr<Device>> devices) : m_devices(std::move(devices)) {}

  STDMETHODIMP GetCount(UINT* count) override;
  STDMETHODIMP Item(UINT index, IMMDevice** device) override;

 private:
  const std::vector<ComPtr<Device>> m_devices;
};

// Is its own class factory, so that every CoCreateInstance yields this one enumerator.
class DeviceEnumerator final : public ComObject<IMMDeviceEnumerator, IClassFactory> {
 public:
  void Add(Device* device);
  void Remove(Device* device);
  // Calls every registered client, on this thread.
  void AnnounceChange(const Device& device, const PROPERTYKEY& key);
  size_t ClientCount();

  STDMETHODIMP EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override { return E_NOTIMPL; }
  STDMETHODIMP GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice**) override { return E_NOTIMPL; }
  STDMETHODIMP GetDevice(LPCWSTR id, IMMDevice** device) override;
  STDMETHODIMP RegisterEndpointNotificationCallback(IMMNotificationClient* client) override;
  STDMETHODIMP UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override;

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  std::mutex m_devicesMutex;
  std::vector<ComPtr<Device>> m_devices;
  // As in Windows, a client is not kept alive, and unregistering waits for a call that is under way.
  std::mutex m_clientsMutex;
  std::vector<IMMNotificationClient*> m_clients;
};

}  // namespace standin
