// How settings get from the control threads to the real-time thread.
//
// A setter takes the state lock, stores a pending value and raises the state's dirty flag. Prepare tries
// the lock and, if it gets it, commits: every pending value becomes active in one pass. If the lock is
// busy the audio goes on with the old values, and a later prepare commits.
#pragma once

#include <algorithm>
#include <array>
#include <type_traits>

#include "engine/core/state.h"

namespace mivo {

// The channels that prepare lets process write in `output`; 0 when the configuration cannot serve it.
uint32_t served_output_channels(const mivo_vr_init_info_s& info, const mivo_vr_output_mode_s& output);

// Writes every default and commits it.
void engine_init_parameters(mivo_vr_state_s* state);

// Does nothing unless the state is dirty. The caller holds the lock.
void engine_commit_parameters(mivo_vr_state_s* state);

// Runs `change` under the lock. It tells whether it changed a pending value.
template <typename Change>
void change_pending(mivo_vr_state_s* state, Change change) {
  const ScopedStateLock lock(state->lock);
  state->dirty |= change();
}

template <typename T>
void set_pending(mivo_vr_state_s* state, Param<T>& param, std::type_identity_t<T> value) {
  change_pending(state, [&] { return param.set(value); });
}

template <typename T>
void set_clamped(mivo_vr_state_s* state, Param<T>& param, T value, std::type_identity_t<T> low,
                 std::type_identity_t<T> high) {
  set_pending(state, param, std::clamp(value, low, high));
}

// Sets the first `count` values, or as many as there are.
template <size_t Size>
void set_array(mivo_vr_state_s* state, Param<std::array<int32_t, Size>>& param, uint32_t count,
               const int32_t* values, int32_t low, int32_t high) {
  change_pending(state, [&] {
    return clamp_copy_i32(values, std::min<uint32_t>(count, Size), false, low, high, param.pending.data());
  });
}

}  // namespace mivo
