#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace test {

// Builds the bytes of a record.
struct Packed : std::vector<uint8_t> {
  Packed& Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t value : bytes) push_back(value);
    return *this;
  }
  Packed& Words(std::initializer_list<int32_t> words) {
    for (int32_t word : words) {
      for (int shift = 0; shift < 32; shift += 8) push_back(static_cast<uint8_t>(word >> shift));
    }
    return *this;
  }
  // A heap block of its own, so that AddressSanitizer sees a read behind it.
  std::vector<uint8_t> First(size_t length) const { return {begin(), begin() + length}; }
};

}  // namespace test
