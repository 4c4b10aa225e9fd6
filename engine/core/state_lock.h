// The engine's only lock. It guards the pending parameters: setters wait for it, prepare only tries it.
#pragma once

#include <cstddef>

namespace mivo {

// Room for the platform's lock, so that no system header reaches the rest of the engine.
struct state_lock_s {
  alignas(8) std::byte storage[64];
};

inline constexpr int kLockBusy = 2;

// All return 0, except that a try gives kLockBusy while another thread holds the lock.
int state_lock_init(state_lock_s* lock);
void state_lock_delete(state_lock_s* lock);
int state_lock_enter(state_lock_s* lock);
int state_lock_try_enter(state_lock_s* lock);
int state_lock_leave(state_lock_s* lock);

class ScopedStateLock {
 public:
  explicit ScopedStateLock(state_lock_s& lock) : lock_(lock) { state_lock_enter(&lock_); }
  ~ScopedStateLock() { state_lock_leave(&lock_); }
  ScopedStateLock(const ScopedStateLock&) = delete;
  ScopedStateLock& operator=(const ScopedStateLock&) = delete;

 private:
  state_lock_s& lock_;
};

}  // namespace mivo
