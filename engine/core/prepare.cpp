// The first half of a call of audio: checks it, stores its arguments and commits what the setters left.
#include <algorithm>
#include <utility>

#include "engine/core/commit.h"
#include "engine/core/frame_driver.h"
#include "engine/core/objects/object_state.h"
#include "engine/primitives/simd.h"

namespace mivo {
namespace {

constexpr uint32_t kMaxBlocksPerCall = 8;
// In half dB, so the trim is held within 15 dB either way.
constexpr int32_t kMaxTrim = 30;

// The arguments of mivo_vr_prepare that accompany the samples.
struct Arguments {
  const side_metadata_frame_s* object_metadata;
  uint32_t metadata_offset;
  const mivo_vr_content_steering_s* steering;
  const int32_t* downmix_levels;
  const int32_t* head_orientation;
  uint32_t height_layout;
  const mivo_vr_drc_metadata_s* drc_metadata;
  const mivo_vr_channel_map_s* channel_map;
  int32_t trim;
};

// With object metadata the object path decides. Channel input passes with one of the listed counts
// alone, so 4 channels are refused.
bool is_served_input(const mivo_vr_state_s& state, uint32_t channels, const Arguments& given) {
  if (given.object_metadata)
    return is_served_object_input(state, channels, *given.object_metadata, given.metadata_offset);
  return channels == 1 || channels == 2 || channels == 6 || channels == 8 || channels == 10;
}

// Tells whether the caller gave all five values.
bool take_steering(content_steering_values& values, const mivo_vr_content_steering_s* words) {
  constexpr int32_t kNotGiven = -1;
  if (!words) return false;
  const auto [leveler, ieq, dialog, surround, virtualizer] = *words;
  // A single -1 rejects all five words, and `values` then keeps what an earlier call stored.
  for (int32_t word : {leveler, ieq, dialog, surround, virtualizer}) {
    if (word == kNotGiven) return false;
  }
  // The words are fractions of 2^31: 0x40000000 becomes 0.5.
  const auto value = [](int32_t word) { return static_cast<float>(word) * 0x1p-31f; };
  values = {value(leveler), value(ieq), value(dialog), value(surround), value(virtualizer)};
  return true;
}

// The words count in steps of 2^-15: a centre of 32767 is cut to 23134 and becomes about 0.706, a
// surround of 16384 becomes 0.5.
downmix_levels_s downmix_levels_from_words(const int32_t* words) {
  constexpr int32_t kLoudestCentre = 23134;    // +3 dB in the fold
  constexpr int32_t kLoudestSurround = 16384;  // 0 dB
  if (!words) return {};
  return {static_cast<float>(std::min(words[0], kLoudestCentre)) * 0x1p-15f,
          static_cast<float>(std::min(words[1], kLoudestSurround)) * 0x1p-15f};
}

// Has to run before try_commit, which reads caller_steers. The DRC metadata is copied, but the
// object metadata and head angles stay pointers into the caller's memory, which must outlive their
// use.
void store_arguments(mivo_vr_state_s& state, const Arguments& given) {
  call_s& call = state.call;
  call.has_drc_metadata = given.drc_metadata != nullptr;
  if (given.drc_metadata) call.drc_metadata = *given.drc_metadata;

  call.object_metadata = given.object_metadata;
  call.metadata_offset = given.metadata_offset;
  call.trim = std::clamp(given.trim, -kMaxTrim, kMaxTrim);

  call.head_angles = given.head_orientation;
  head_orientation_update(&call.head, given.head_orientation);
  call.caller_steers = take_steering(state.chain.steering, given.steering);
  call.downmix_levels = downmix_levels_from_words(given.downmix_levels);
}

// Does not wait for a setter: if the lock is busy or the commit is held, the call goes on with the
// active values and the pending ones are left for a later prepare.
void try_commit(mivo_vr_state_s& state, const Arguments& given) {
  if (state_lock_try_enter(&state.lock) == kLockBusy) return;
  // Read under the lock, so that a hold that came before a setter holds its value back too.
  if (state.commit_held.load(std::memory_order_relaxed)) {
    state_lock_leave(&state.lock);
    return;
  }
  // These two values come with the call, not from a setter, so they are made pending just before
  // the commit. The `|=` keeps a change that was flagged earlier.
  state.dirty |= state.params.height_layout.set(given.height_layout != 0);
  state.dirty |= state.params.steering_available.set(has_classifier(state.info) || state.call.caller_steers);
  engine_commit_parameters(&state);
  state_lock_leave(&state.lock);
}

uint32_t engine_prepare(mivo_vr_state_s* state, const mivo_vr_pcm_buffer_s& input, const Arguments& given) {
  // This and the next two lines save the old values before store_arguments and try_commit replace
  // them.
  const uint32_t old_channels = std::exchange(state->call.input, input).channels;
  const uint32_t old_mode = state->params.output.active.mode;
  const bool had_objects = state->call.object_metadata != nullptr;

  store_arguments(*state, given);
  try_commit(*state, given);

  // A channel that starts must not play what it held when it last stopped.
  const bool is_new_stream = had_objects != (given.object_metadata != nullptr) ||
                             (input.channels != old_channels && state->params.output.active.mode != old_mode);
  // A new channel count alone does not make a new stream; the active mode has to change with it,
  // or the input has to switch between channels and objects.
  if (is_new_stream) {
    channel_histories_reset(state);
  } else {
    // From 2 to 6 channels this resets channels 2 to 5. When the count falls it does nothing, and
    // a dropped channel is reset once it returns.
    for (uint32_t channel = old_channels; channel < input.channels; ++channel)
      channel_history_reset(state, channel);
  }
  if (given.object_metadata && !had_objects) object_stream_restart(*state);

  // Counted after the commit, which may have changed the active mode.
  const uint32_t outputs = served_output_channels(state->info, state->params.output.active);
  channel_map_take(*state, given.channel_map, outputs);
  return outputs;
}

}  // namespace
}  // namespace mivo

using namespace mivo;

void mivo_vr_commit_hold(mivo_vr_state_s* state, uint32_t hold) {
  state->commit_held.store(hold != 0, std::memory_order_relaxed);
}

uint32_t mivo_vr_prepare(mivo_vr_state_s* state, uint32_t frames, const mivo_vr_pcm_buffer_s* input,
                         const side_metadata_frame_s* object_metadata, uint32_t metadata_offset,
                         const mivo_vr_content_steering_s* steering, const int32_t* downmix_levels,
                         const int32_t* head_orientation, uint32_t height_layout,
                         const mivo_vr_drc_metadata_s* drc_metadata, const mivo_vr_channel_map_s* channel_map,
                         int32_t trim) {
  const ScopedFloatMode float_mode;
  const Arguments given = {object_metadata, metadata_offset,  steering,
                           downmix_levels,  head_orientation, height_layout,
                           drc_metadata,    channel_map,      trim};
  // The divisor is the rate's multiple of its base rate: at 96 kHz it is 2, so 8 frames make 4
  // blocks. A remainder is dropped.
  const uint32_t blocks = frames / (state->rate->block_length / kBaseBlockLength);

  // Until a call is accepted, process has nothing to do.
  state->call.blocks = 0;
  // A refused call stores none of its arguments and commits nothing; it only leaves the block
  // count at 0.
  if (blocks < 1 || blocks > kMaxBlocksPerCall || !is_served_input(*state, input->channels, given)) return 0;

  state->front_end.filterbank = state->rate->low_delay;
  const uint32_t channels = engine_prepare(state, *input, given);
  if (channels > 0) state->call.blocks = blocks;
  return channels;
}
