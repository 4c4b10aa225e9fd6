// The two ways in which a value crosses between a control thread and the real-time thread.
#pragma once

#include <atomic>
#include <utility>

namespace mivo {

// A setting. Setters write `pending` under the state lock; the commit, holding the same lock, copies it
// to `active`; processing reads `active` only.
template <typename T>
struct Param {
  T pending{};
  T active{};

  constexpr Param() = default;
  constexpr Param(T initial) : pending(initial), active(initial) {}

  // Both tell whether the value changed.
  bool set(const T& value) { return std::exchange(pending, value) != value; }
  bool commit() { return std::exchange(active, pending) != pending; }
};

// Commits every one, and tells whether any changed.
template <typename... Params>
bool commit_all(Params&... params) {
  bool changed = false;
  ((changed |= params.commit()), ...);
  return changed;
}

// A reading. Processing writes it without the lock and a getter may read it at any time; the getter sees
// a whole value, from this block or the one before.
template <typename T>
class Published {
 public:
  static_assert(std::atomic<T>::is_always_lock_free);

  T get() const { return value_.load(std::memory_order_relaxed); }
  void set(T value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_{};
};

}  // namespace mivo
