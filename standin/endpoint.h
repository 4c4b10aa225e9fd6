// An audio endpoint with its settings.
#pragma once

#include "standin/host.h"

namespace standin {

// Each has a GUID of its own, so that programs that run side by side share no kernel object by accident.
class Endpoint {
 public:
  explicit Endpoint(Host& host, EndpointFormFactor formFactor = Speakers);
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  ~Endpoint();

  // Store a value under a name of settings.h and announce it. An object that was given the third init form
  // has applied it on return; the others do so on a thread of their own (wait for the log's row).
  void Set(std::string_view name, int32_t value);
  void SetRecord(std::string_view name, const std::vector<int32_t>& words);
  void Remove(std::string_view name);

  Host& GetHost() const { return m_host; }
  Device& GetDevice() const { return *m_device.Get(); }
  PropertyStore& Store() const { return m_device->Store(); }
  PropertyStore& EffectsStore() const { return *m_effectsStore.Get(); }
  // In braces and, as Windows stores it, in lower case.
  const std::wstring& GuidText() const { return m_guidText; }

 private:
  Host& m_host;
  const std::wstring m_guidText;
  const ComPtr<Device> m_device;
  const ComPtr<PropertyStore> m_effectsStore = MakeComObject<PropertyStore>();
};

}  // namespace standin
