/*
 * Keeps property values in a list that is searched from the front, one entry per key, under one
 * mutex. The typed setters wrap their argument in a PROPVARIANT that only borrows the data, and
 * SetValue stores a deep copy, which the store owns until it is replaced or the store ends. Find
 * and FindOrAdd take no lock themselves: their callers hold it, and the mutex is not recursive.
 */
#include "standin/property_store.h"

#include "standin/failure.h"

namespace standin {

PropertyStore::~PropertyStore() {
  for (Entry& entry : m_entries) PropVariantClear(&entry.value);
}

void PropertyStore::SetInteger(const PROPERTYKEY& key, int32_t value) {
  PROPVARIANT variant{};
  variant.vt = VT_I4;
  variant.lVal = value;
  Check(SetValue(key, variant), "storing an integer");
}

void PropertyStore::SetBlob(const PROPERTYKEY& key, std::span<const std::byte> bytes) {
  PROPVARIANT variant{};
  variant.vt = VT_BLOB;
  variant.blob.cbSize = static_cast<ULONG>(bytes.size());
  // The cast only satisfies the field's type: SetValue reads the bytes and copies them.
  variant.blob.pBlobData = reinterpret_cast<BYTE*>(const_cast<std::byte*>(bytes.data()));
  Check(SetValue(key, variant), "storing a blob");
}

void PropertyStore::SetText(const PROPERTYKEY& key, std::wstring text) {
  PROPVARIANT variant{};
  variant.vt = VT_LPWSTR;
  variant.pwszVal = text.data();
  Check(SetValue(key, variant), "storing a text");
}

void PropertyStore::Remove(const PROPERTYKEY& key) {
  // The entry stays, with VT_EMPTY as its value, so GetCount and GetAt still include the key.
  Check(SetValue(key, PROPVARIANT{}), "removing a value");
}

void PropertyStore::AfterNextRead(const PROPERTYKEY& key, std::function<void()> action) {
  const std::lock_guard lock(m_mutex);
  // Replaces an action that is still waiting. A key without a value gets an empty entry to hold
  // it.
  FindOrAdd(key).afterRead = std::move(action);
}

HRESULT PropertyStore::GetCount(DWORD* count) {
  const std::lock_guard lock(m_mutex);
  *count = static_cast<DWORD>(m_entries.size());
  return S_OK;
}

HRESULT PropertyStore::GetAt(DWORD index, PROPERTYKEY* key) {
  const std::lock_guard lock(m_mutex);
  if (index >= m_entries.size()) return E_INVALIDARG;
  *key = m_entries[index].key;
  return S_OK;
}

HRESULT PropertyStore::GetValue(REFPROPERTYKEY key, PROPVARIANT* value) {
  std::unique_lock lock(m_mutex);
  *value = {};
  Entry* entry = Find(key);
  if (!entry) return S_OK;
  const HRESULT result = PropVariantCopy(value, &entry->value);
  // Taken out under the lock, so it runs once, and because `entry` may dangle after the unlock if
  // another thread adds a key.
  const std::function<void()> action = std::exchange(entry->afterRead, nullptr);
  // The action may block or use the store itself, which would deadlock with the lock held.
  lock.unlock();
  if (action) action();
  return result;
}

HRESULT PropertyStore::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) {
  const std::lock_guard lock(m_mutex);
  PROPVARIANT& stored = FindOrAdd(key).value;
  // PropVariantCopy overwrites its target without freeing it, so the old string or blob would
  // leak.
  PropVariantClear(&stored);
  return PropVariantCopy(&stored, &value);
}

PropertyStore::Entry& PropertyStore::FindOrAdd(const PROPERTYKEY& key) {
  Entry* entry = Find(key);
  // The reference holds until the next entry is added, which may move the list.
  return entry ? *entry : m_entries.emplace_back(Entry{key, {}, nullptr});
}

PropertyStore::Entry* PropertyStore::Find(const PROPERTYKEY& key) {
  for (Entry& entry : m_entries) {
    if (entry.key.fmtid == key.fmtid && entry.key.pid == key.pid) return &entry;
  }
  return nullptr;
}

}  // namespace standin
