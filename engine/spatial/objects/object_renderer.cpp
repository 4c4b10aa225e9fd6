/*
 * Keeps a current gain, a target and an increment for every pair of object and bed channel, and
 * mixes the objects into the bed with the resulting matrix. object_gain_update recomputes targets
 * when metadata arrives, starts a ramp towards them and moves it on; object_mix_apply then uses
 * the matrix that it returns. The last elements and mix are stored, so that unchanged objects keep
 * their targets without being panned again. All of the renderer's memory is carved from one block,
 * and the gain matrix lies in the caller's scratch memory.
 */
#include "engine/spatial/objects/object_renderer.h"

#include <algorithm>

#include "engine/primitives/simd.h"
#include "engine/primitives/vector_ops.h"
#include "engine/spatial/objects/object_gains.h"

namespace mivo {
namespace {

// All objects share one straight ramp. Each array holds `channels` gains for one object after another.
struct object_gain_ramp_s {
  // Object 2 on channel 3 of a 12-channel bed lies at index 2 * 12 + 3 = 27.
  uint32_t channels;
  float *current, *target, *increment;
  uint32_t step_length;
  // The ramp runs while `position` is below `steps`. Once they are equal, the current gains are
  // the targets.
  uint32_t steps, position;
};

}  // namespace

struct object_renderer_s {
  renderer_core_pair_s cores;
  object_gain_ramp_s ramp;

  // What the targets were computed from.
  uint32_t objects;
  // Entries are valid only for the first `objects` elements, and are compared only while that
  // count stays the same.
  object_element_s* elements;
  metadata_decoded_mix_s mix;
};

namespace {

uint32_t channels_of(object_renderer_config_s config) {
  return bed_size(speaker_set_from_groups(config.speaker_groups));
}

// Runs once to count the size and once to take the memory, so both passes must carve the same
// things in the same order. The step length does not affect the size.
object_renderer_s* carve_renderer(Carver& carver, object_renderer_config_s config, uint32_t step_length) {
  const uint32_t channels = channels_of(config);
  const auto gains = [&] { return carver.create<float>(config.objects * channels); };
  auto* renderer = carver.create<object_renderer_s>();
  const object_gain_ramp_s ramp = {channels, gains(), gains(), gains(), step_length, 1, 1};
  auto* elements = carver.create<object_element_s>(config.objects);
  const renderer_grids_s grids =
      config.spreads_sizes ? renderer_grids_carve(carver, config.speaker_groups) : renderer_grids_s{};
  // There is no renderer to fill in when the pass only counts.
  if (renderer) {
    renderer_cores_init(&renderer->cores, config.speaker_groups, grids);
    renderer->ramp = ramp;
    renderer->elements = elements;
  }
  return renderer;
}

void set_targets(object_renderer_s& renderer, const object_update_s& update) {
  const object_gain_ramp_s& ramp = renderer.ramp;
  const bool count_changed = update.elements.size() != renderer.objects;
  // Has to be worked out before the stored mix is replaced on the next line. A changed mix can
  // alter the gains of elements that are themselves unchanged.
  const bool all_changed = count_changed || metadata_mix_changed(&renderer.mix, &update.mix);
  renderer.mix = update.mix;
  renderer.objects = static_cast<uint32_t>(update.elements.size());

  for (uint32_t object = 0; object < renderer.objects; ++object) {
    const object_element_s& element = update.elements[object];
    object_element_s& stored = renderer.elements[object];
    if (!all_changed && !object_element_changed(&element, &stored)) continue;

    float* target = ramp.target + object * ramp.channels;
    BedGains gains{};
    // layout_fold leaves the gains of an unplaced element as they are, so they must start as the
    // old target for that target to survive.
    std::copy_n(target, ramp.channels, gains.begin());
    layout_fold(renderer.cores, element, update.mix, gains);
    std::copy_n(gains.begin(), ramp.channels, target);
    // A newly active object starts from silence, even if its earlier fade-out had not finished.
    // This reads the stored element, so it must come before the assignment below.
    if (count_changed || (element.active && !stored.active))
      std::fill_n(ramp.current + object * ramp.channels, ramp.channels, 0.0f);
    stored = element;
  }
}

void start_ramp(object_gain_ramp_s& ramp, uint32_t objects, uint32_t length) {
  // Rounds up to whole steps, and to at least one: 100 samples in steps of 64 take 2 steps with a
  // share of 0.5, and a length of 0 takes 1 step.
  ramp.steps = std::max((length + ramp.step_length - 1) / ramp.step_length, 1u);
  ramp.position = 0;
  const float share = 1 / static_cast<float>(ramp.steps);
  // Covers unchanged objects too, since they may still have been on their way to the same target.
  for (uint32_t gain = 0; gain < objects * ramp.channels; ++gain)
    ramp.increment[gain] = (ramp.target[gain] - ramp.current[gain]) * share;
}

void object_gain_ramp(object_gain_ramp_s& ramp, const mivo_vr_float_matrix_s& gains, uint32_t steps) {
  const uint32_t count = gains.rows * ramp.channels;
  ramp.position = std::min(ramp.position + steps, ramp.steps);
  if (ramp.position < ramp.steps) {
    const auto distance = static_cast<float>(std::max(steps, 1u));
    for (uint32_t gain = 0; gain < count; ++gain) ramp.current[gain] += ramp.increment[gain] * distance;
  } else {
    // Copying the targets at the end removes the rounding error that the repeated additions
    // gather. Calls after the end of the ramp take this path as well.
    std::copy_n(ramp.target, count, ramp.current);
  }
  for (uint32_t object = 0; object < gains.rows; ++object)
    std::copy_n(ramp.current + object * ramp.channels, ramp.channels, gains.data[object]);
}

// A corner of the mix: some objects from `object` on, into some bed channels from `channel` on.
struct MixTile {
  // References only, so a tile must not outlive the buffers and the matrix it was made from.
  const mivo_vr_band_buffer_s& objects;
  uint32_t object_slot, bed_slot;
  const mivo_vr_float_matrix_s& gains;
  const mivo_vr_band_buffer_s& bed;

  template <uint32_t Objects, uint32_t Channels>
  void add(uint32_t object, uint32_t channel) const {
    const float* in[Objects];
    float* out[Channels];
    f32x4 gain[Channels][Objects];
    for (uint32_t o = 0; o < Objects; ++o) in[o] = objects.data[object + o][object_slot];
    for (uint32_t c = 0; c < Channels; ++c) {
      out[c] = bed.data[channel + c][bed_slot];
      for (uint32_t o = 0; o < Objects; ++o) gain[c][o] = splat(gains.data[object + o][channel + c]);
    }
    // Two floats per bin, taken four at a time, so buffers must hold whole vectors: 5 bins are 10
    // floats, but the last pass covers 12.
    const uint32_t floats = 2 * bed.bins;
    for (uint32_t i = 0; i < floats; i += kLanes) {
      f32x4 x[Objects];
      for (uint32_t o = 0; o < Objects; ++o) x[o] = load4_once(in[o] + i);
      for (uint32_t c = 0; c < Channels; ++c) {
        // Adds to what the bed holds, which lets successive tiles build up the sum over all
        // objects.
        f32x4 sum = load4(out[c] + i);
        for (uint32_t o = 0; o < Objects; ++o) sum += gain[c][o] * x[o];
        store4(out[c] + i, sum);
      }
    }
  }

  template <uint32_t Objects>
  void add_to_all_channels(uint32_t object) const {
    uint32_t channel = 0;
    // Channels go in pairs so that each loaded object vector serves two of them. With 11 channels,
    // five pairs are followed by a single one.
    for (; channel + 2 <= bed.channels; channel += 2) add<Objects, 2>(object, channel);
    if (channel < bed.channels) add<Objects, 1>(object, channel);
  }
};

}  // namespace

size_t object_renderer_size(object_renderer_config_s config) {
  return carved_size(carve_renderer, config, 0u);
}

size_t object_renderer_scratch_size(object_renderer_config_s config) {
  // Sized for the most objects, while an update lays out only as many rows as it has elements.
  return carved_size(float_matrix_carve, config.objects, channels_of(config));
}

object_renderer_s* object_renderer_init(object_renderer_config_s config, uint32_t step_length, void* memory) {
  Carver carver(memory);
  return carve_renderer(carver, config, step_length);
}

// A count of 0 differs from that of any update with elements, so the next one recomputes every
// target and clears the current gains, even if it is not marked as new.
void object_renderer_restart(object_renderer_s* renderer) { renderer->objects = 0; }

mivo_vr_float_matrix_s object_gain_update(object_renderer_s* renderer, const object_update_s& update,
                                          uint32_t steps, void* scratch) {
  if (update.is_new || update.elements.size() != renderer->objects) {
    // Must come before start_ramp, which needs the new object count and targets for its
    // increments. The update may not hold more elements than the renderer was configured for.
    set_targets(*renderer, update);
    start_ramp(renderer->ramp, renderer->objects, update.ramp_length);
  }
  Carver carver(scratch);
  const mivo_vr_float_matrix_s gains = float_matrix_carve(carver, renderer->objects, renderer->ramp.channels);
  object_gain_ramp(renderer->ramp, gains, steps);
  return gains;
}

void object_mix_apply(const mivo_vr_band_buffer_s& objects, uint32_t object_slot, uint32_t bed_slot,
                      const mivo_vr_float_matrix_s& gains, const mivo_vr_band_buffer_s& bed) {
  // The tiles only add, so the slot has to be cleared before the first of them.
  for (uint32_t channel = 0; channel < bed.channels; ++channel)
    cvec_zero(bed.data[channel][bed_slot], bed.bins);
  const MixTile tile = {objects, object_slot, bed_slot, gains, bed};
  uint32_t object = 0;
  // Ten objects go as two groups of four and then two single ones. `gains` needs a row for each of
  // them.
  for (; object + 4 <= objects.channels; object += 4) tile.add_to_all_channels<4>(object);
  for (; object < objects.channels; ++object) tile.add_to_all_channels<1>(object);
}

}  // namespace mivo
