// What the fuzzers share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace fuzz {

using Bytes = std::span<const uint8_t>;

// Each fuzzer defines this.
void run(Bytes bytes);

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "Does not hold: %s\n", what);
  std::abort();
}

// Hands the input out as choices and words; once it is used up, as zeros.
class Input {
 public:
  explicit Input(Bytes bytes) : rest_(bytes) {}

  bool empty() const { return rest_.empty(); }
  Bytes rest() const { return rest_; }

  uint32_t below(uint32_t bound) { return take(bound <= 256 ? 1 : 2) % bound; }
  uint32_t operator()() { return take(4); }

  template <typename T, size_t Size>
  T among(const T (&choices)[Size]) {
    return choices[below(Size)];
  }

 private:
  uint32_t take(size_t bytes) {
    uint32_t word = 0;
    for (size_t i = 0; i < bytes && !empty(); ++i, rest_ = rest_.subspan(1))
      word |= uint32_t{rest_[0]} << 8 * i;
    return word;
  }

  Bytes rest_;
};

template <typename Word>
std::vector<Word> words_of(Bytes bytes) {
  std::vector<Word> words(bytes.size() / sizeof(Word));
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * sizeof(Word));
  return words;
}

}  // namespace fuzz

// NOLINTNEXTLINE(misc-definitions-in-headers): each program includes this once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run({data, size});
  return 0;
}
