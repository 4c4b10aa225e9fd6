// The engine owns no memory: every state and every scratch record is carved from a caller's block,
// which may start at any address and hold anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace mivo {

// No region asks for a coarser boundary than this.
inline constexpr size_t kBlockAlignment = 32;

template <typename T>
constexpr T round_up(T value, std::type_identity_t<T> multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

inline void* align_up(void* address, size_t alignment) {
  return static_cast<std::byte*>(address) + (0 - reinterpret_cast<uintptr_t>(address)) % alignment;
}

// A state or scratch record of one fixed type.

// The bytes that hold a T wherever they start.
template <typename T>
constexpr size_t placed_size() {
  return sizeof(T) + alignof(T) - 1;
}

// Builds a T in `memory`, every member at its default or zero.
template <typename T>
T* place(void* memory) {
  static_assert(std::is_trivially_destructible_v<T>);
  return new (align_up(memory, alignof(T))) T();
}

// Views scratch memory as a T without clearing it.
template <typename T>
T& scratch_as(void* scratch) {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  return *new (align_up(scratch, alignof(T))) T;
}

// A layout that depends on the configuration. One routine describes it and runs twice: over a counting
// carver, which hands out null, for the size function, and over the real block for init.
class Carver {
 public:
  // Counts only.
  Carver() = default;
  explicit Carver(void* memory) : start_(static_cast<std::byte*>(align_up(memory, kBlockAlignment))) {}

  // `count` values as the block held them.
  template <typename T>
  T* take(size_t count, size_t alignment = kBlockAlignment) {
    static_assert(alignof(T) <= kBlockAlignment);
    const size_t offset = round_up(used_, alignment);
    used_ = offset + count * sizeof(T);
    return start_ ? reinterpret_cast<T*>(start_ + offset) : nullptr;
  }

  // `count` values at their defaults or zero.
  template <typename T>
  T* create(size_t count = 1) {
    T* values = take<T>(count);
    for (size_t i = 0; values && i < count; ++i) new (values + i) T();
    return values;
  }

  // Room for a module that lays itself out.
  void* take_bytes(size_t bytes) { return take<std::byte>(bytes, 1); }

  // The same, and the result of `init(memory)` on it.
  template <typename Init>
  auto module(size_t bytes, Init init) {
    void* memory = take_bytes(bytes);
    return memory ? init(memory) : nullptr;
  }

  bool is_counting() const { return start_ == nullptr; }

  // What follows the regions so far: the scratch to hand to a callee.
  void* rest() const { return start_ + used_; }

  // The bytes that hold the regions so far wherever they start.
  size_t size() const { return used_ + kBlockAlignment - 1; }

 private:
  std::byte* start_ = nullptr;
  size_t used_ = 0;
};

// The size of what `lay_out(carver, arguments...)` carves.
template <typename LayOut, typename... Arguments>
size_t carved_size(LayOut lay_out, const Arguments&... arguments) {
  Carver counter;
  lay_out(counter, arguments...);
  return counter.size();
}

}  // namespace mivo
