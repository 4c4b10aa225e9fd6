// A property store in memory.
#pragma once

#include "platform/com.h"

#include <propsys.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace standin {

// Any thread may use it. As in Windows, a key that was never set reads as VT_EMPTY with S_OK.
class PropertyStore final : public ComObject<IPropertyStore> {
 public:
  void SetInteger(const PROPERTYKEY& key, int32_t value);
  void SetBlob(const PROPERTYKEY& key, std::span<const std::byte> bytes);
  void SetText(const PROPERTYKEY& key, std::wstring text);
  void Remove(const PROPERTYKEY& key);
  // Holds up the next reader of `key`, once it has its value, for as long as `action` runs.
  void AfterNextRead(const PROPERTYKEY& key, std::function<void()> action);

  STDMETHODIMP GetCount(DWORD* count) override;
  STDMETHODIMP GetAt(DWORD index, PROPERTYKEY* key) override;
  STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
  STDMETHODIMP SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
  STDMETHODIMP Commit() override { return S_OK; }

 private:
  struct Entry {
    PROPERTYKEY key;
    PROPVARIANT value;
    std::function<void()> afterRead;
  };

  ~PropertyStore() override;
  Entry* Find(const PROPERTYKEY& key);
  Entry& FindOrAdd(const PROPERTYKEY& key);

  std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

}  // namespace standin
