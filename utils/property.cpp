#include "utils/property.h"

#include <cstring>

#include "utils/format.h"

static_assert(sizeof(PROPERTYKEY) == 20, "keys are compared as bytes, so they must have no padding");

bool operator<(const PROPERTYKEY& a, const PROPERTYKEY& b) { return std::memcmp(&a, &b, sizeof a) < 0; }

std::wstring PropertyKeyToString(const PROPERTYKEY& key) {
  return FormatWString(L"%s,%d", GuidToString(key.fmtid), key.pid);
}

bool PropertyKeyValue::Read(IPropertyStore* store) {
  PROPVARIANT* emptied = value.Put();
  return store && SUCCEEDED(store->GetValue(key, emptied));
}

std::optional<uint32_t> PropertyKeyValue::Integer() const {
  if (value.vt != VT_I4 && value.vt != VT_UI4) return std::nullopt;
  return value.ulVal;
}

std::span<const uint8_t> PropertyKeyValue::Blob() const {
  if (value.vt != VT_BLOB || !value.blob.pBlobData) return {};
  return {value.blob.pBlobData, value.blob.cbSize};
}

bool ReadDwordProperty(PropertyKeyValue& record, IPropertyStore* store, uint32_t& out) {
  if (!record.Read(store)) return false;
  if (const std::optional<uint32_t> integer = record.Integer()) {
    out = *integer;
    return true;
  }
  if (record.Blob().size() < sizeof out) return false;
  std::memcpy(&out, record.Blob().data(), sizeof out);
  return true;
}

std::optional<uint32_t> ReadDwordProperty(const PROPERTYKEY& key, IPropertyStore* store) {
  PropertyKeyValue record(key);
  uint32_t value = 0;
  if (!ReadDwordProperty(record, store, value)) return std::nullopt;
  return value;
}
