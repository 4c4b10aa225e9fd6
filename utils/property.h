// Reading values from property stores.
#pragma once

#include <windows.h>

#include <propsys.h>

// Gives PROPERTYKEY its == and !=.
#include <propkeydef.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "utils/owners.h"

// Orders keys by their 20 bytes in memory, so pid 256 comes before pid 1.
bool operator<(const PROPERTYKEY& a, const PROPERTYKEY& b);

// "{GUID},pid"
std::wstring PropertyKeyToString(const PROPERTYKEY& key);

// A key and the value last read for it. A copy takes the key alone.
struct PropertyKeyValue {
  PropertyKeyValue(const PROPERTYKEY& propertyKey) : key(propertyKey) {}
  PropertyKeyValue(const PropertyKeyValue& other) : key(other.key) {}

  // False for a null store or a failed read. Stores answer an absent key with success and VT_EMPTY.
  bool Read(IPropertyStore* store);

  // The value of a VT_I4 or VT_UI4.
  std::optional<uint32_t> Integer() const;
  // The bytes of a VT_BLOB; empty for any other type.
  std::span<const uint8_t> Blob() const;

  friend bool operator<(const PropertyKeyValue& a, const PropertyKeyValue& b) { return a.key < b.key; }

  PROPERTYKEY key;
  PropVariant value;
};

// Reads a VT_I4, a VT_UI4 or the first four bytes of a VT_BLOB. Otherwise false, with `out` unchanged.
bool ReadDwordProperty(PropertyKeyValue& record, IPropertyStore* store, uint32_t& out);
std::optional<uint32_t> ReadDwordProperty(const PROPERTYKEY& key, IPropertyStore* store);
