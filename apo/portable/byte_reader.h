// A cursor over packed little-endian bytes that come from outside and may end anywhere.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little);

// A read that does not fit is false and takes nothing. No byte is read twice, so the bytes may change
// meanwhile.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : m_rest(bytes) {}

  std::span<const uint8_t> Rest() const { return m_rest; }
  bool AtEnd() const { return m_rest.empty(); }

  // An integer, or an array or record of integers without padding.
  template <typename T>
  requires std::has_unique_object_representations_v<T>
  bool Read(T& value) {
    if (m_rest.size() < sizeof value) return false;
    Take(&value, sizeof value);
    return true;
  }

  // One byte, true unless 0.
  bool Read(bool& value) {
    uint8_t stored = 0;
    if (!Read(stored)) return false;
    value = stored != 0;
    return true;
  }

  template <typename T>
  bool ReadValues(size_t count, std::vector<T>& values) {
    if (count > m_rest.size() / sizeof(T)) return false;
    values.resize(count);
    if (count > 0) Take(values.data(), count * sizeof(T));
    return true;
  }

  // A 32-bit count of at most `capacity`, then that many values.
  template <typename T>
  bool ReadArray(std::vector<T>& values, uint32_t capacity = INT32_MAX) {
    ByteReader attempt = *this;
    uint32_t count = 0;
    if (!attempt.Read(count) || count > capacity || !attempt.ReadValues(count, values)) return false;
    *this = attempt;
    return true;
  }

 private:
  void Take(void* destination, size_t bytes) {
    std::memcpy(destination, m_rest.data(), bytes);
    m_rest = m_rest.subspan(bytes);
  }

  std::span<const uint8_t> m_rest;
};
