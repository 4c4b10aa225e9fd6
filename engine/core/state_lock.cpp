/*
 * Keeps the platform's own lock, a critical section on Windows and a pthread mutex elsewhere,
 * inside the raw storage of state_lock_s, which must be initialised before its first use and stay
 * at its address until it is deleted.
 */
#include "engine/core/state_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace mivo {
namespace {

#ifdef _WIN32
using NativeLock = CRITICAL_SECTION;
void native_init(NativeLock* lock) { InitializeCriticalSection(lock); }
void native_delete(NativeLock* lock) { DeleteCriticalSection(lock); }
void native_enter(NativeLock* lock) { EnterCriticalSection(lock); }
bool native_try_enter(NativeLock* lock) { return TryEnterCriticalSection(lock); }
void native_leave(NativeLock* lock) { LeaveCriticalSection(lock); }
#else
using NativeLock = pthread_mutex_t;
void native_init(NativeLock* lock) { pthread_mutex_init(lock, nullptr); }
void native_delete(NativeLock* lock) { pthread_mutex_destroy(lock); }
void native_enter(NativeLock* lock) { pthread_mutex_lock(lock); }
// Any failure of the try counts as busy, not just a lock that is held.
bool native_try_enter(NativeLock* lock) { return pthread_mutex_trylock(lock) == 0; }
void native_leave(NativeLock* lock) { pthread_mutex_unlock(lock); }
#endif

// The lock is built in place, so a platform whose lock does not fit must fail to compile rather
// than overwrite what follows the storage.
static_assert(sizeof(NativeLock) <= sizeof(state_lock_s));
static_assert(alignof(NativeLock) <= alignof(state_lock_s));

NativeLock* native(state_lock_s* lock) { return reinterpret_cast<NativeLock*>(lock->storage); }

}  // namespace

int state_lock_init(state_lock_s* lock) {
  native_init(native(lock));
  return 0;
}

void state_lock_delete(state_lock_s* lock) { native_delete(native(lock)); }

int state_lock_enter(state_lock_s* lock) {
  native_enter(native(lock));
  return 0;
}

int state_lock_try_enter(state_lock_s* lock) { return native_try_enter(native(lock)) ? 0 : kLockBusy; }

int state_lock_leave(state_lock_s* lock) {
  native_leave(native(lock));
  return 0;
}

}  // namespace mivo
