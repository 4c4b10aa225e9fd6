#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

// Memory at its least helpful: an odd address, not a byte to spare, and full of NaNs unless told otherwise.
class DirtyBlock {
 public:
  explicit DirtyBlock(size_t size, uint8_t fill = 0xFF) : bytes_(size + 1, fill) {}

  void* get() { return bytes_.data() + 1; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace test
