// The source renderer's memory and settings, and the update of its gains.
#include <algorithm>
#include <cmath>

#include "engine/core/base/memory.h"
#include "engine/spatial/binaural/source_renderer_state.h"

namespace mivo {
namespace {

// Both source_renderer_size and source_renderer_init go through these steps, so the size asked for
// and the layout used stay in agreement. The sources are constructed later, by
// source_renderer_set_count.
source_renderer_s* carve_renderer(Carver& carver, uint32_t capacity) {
  auto* renderer = carver.create<source_renderer_s>();
  auto* sources = carver.take<Source>(capacity);
  if (renderer) {
    renderer->storage = sources;
    renderer->capacity = capacity;
  }
  return renderer;
}

// One scale per mode, indexed by mode. The common reach applies to the filtered modes and leaves
// the panned one alone.
std::array<RoomScale, kRenderModes> fit_scales(const RenderingParams& params, const RoomShape& room) {
  std::array<RoomScale, kRenderModes> scales;
  for (uint32_t mode = 0; mode < kRenderModes; ++mode) {
    const bool panned = mode == kPannedMode;
    scales[mode] = room_scale_fit(room, (panned ? 1 : params.reach) * params.by_mode[mode], panned);
  }
  return scales;
}

// Moves position and gain by `factor` of the way to the target. With a factor of 0.25, going from
// 100 to 0 gives 75, and from 0 to 100 gives 25. Mode, flags and codes switch to the target at
// once.
render_element_s on_the_way(const render_element_s& from, render_element_s to, float factor) {
  if (factor >= 1) return to;
  const auto step = [=](int32_t old, int32_t& value) {
    const double target = value;
    value = static_cast<int32_t>(target + std::floor((old - target) * (1 - factor)));
  };
  step(from.position.x, to.position.x);
  step(from.position.y, to.position.y);
  step(from.position.z, to.position.z);
  step(from.gain, to.gain);
  return to;
}

// The matrix is fixed point, with kRotationOne for 1. Each row of three belongs to one axis of the
// old position.
Vector3 rotate(Vector3 position, const HeadRotation& rotation) {
  Vector3 turned{};
  for (size_t from = 0; from < 3; ++from) {
    for (size_t to = 0; to < 3; ++to)
      turned[to] += static_cast<float>(rotation[3 * from + to]) / kRotationOne * position[from];
  }
  return turned;
}

float linear_gain(const render_element_s& element) {
  return static_cast<float>(element.gain) / kUnityElementGain;
}

void compute_gains(const source_renderer_s& renderer, const source_renderer_tuning_s& tuning,
                   Source& source) {
  const render_element_s& element = source.element;
  // Scales fitted to the renderer's own parameters take precedence over those of the tuning.
  const auto& scales = renderer.scales ? *renderer.scales : tuning.default_scales;
  const RoomScale& scale = scales[std::min(element.mode, kRenderModes - 1)];

  Vector3 position = source_renderer_map_position(element.position, scale, tuning.warps_cube_to_sphere);
  // Rotation comes after mapping and scaling, so it acts on front, left and up with the listener
  // at the origin.
  if (element.present && (source.is_filtered() || tuning.rotates_panned))
    position = rotate(position, renderer.rotation);
  const SourcePlace place = source_place(position, scale);

  if (source.is_filtered()) {
    const float metres = place.distance * scale.stretch;
    // The send grows in proportion to the distance in metres, relative to the direct sound.
    const float send = renderer.sends_to_room(source, tuning) ? tuning.send_per_metre * metres : 0;
    const float room_power = renderer.normalises_sends ? tuning.send_normalisation * send * send : 0;
    // Lowers direct sound and sends together as the room's share grows, so that their total power
    // holds steady. A room power of 3 halves the gain.
    filter_through_head(source.gains, tuning, place, linear_gain(element) / std::sqrt(1 + room_power), send);
    return;
  }

  // The second coordinate points left, and the stretch undoes the shrinking of a large box. Pans
  // beyond 1 are cut off by the pan law.
  const float pan = scale.stretch * position[1], gain = std::max(linear_gain(element), 0.0f);
  if (!tuning.shapes_pan_law) return pan_plainly(source.gains, pan, gain);
  const uint32_t hz = renderer.rate->hz;
  const float delay_samples = source_renderer_delay_model(tuning, place).samples;
  pan_with_leakage(source.gains, pan, gain, delay_samples / static_cast<float>(hz), hz);
}

// Tells whether the rotation changed.
bool take_rotation(source_renderer_s& renderer, const int32_t* rotation) {
  // A null rotation means no change, and the stored one stays in use.
  if (!rotation || std::equal(renderer.rotation.begin(), renderer.rotation.end(), rotation)) return false;
  std::copy_n(rotation, renderer.rotation.size(), renderer.rotation.begin());
  return true;
}

}  // namespace

size_t source_renderer_size(uint32_t capacity) { return carved_size(carve_renderer, capacity); }

source_renderer_s* source_renderer_init(uint32_t capacity, bool send_normalisation_off, void* memory) {
  Carver carver(memory);
  source_renderer_s* renderer = carve_renderer(carver, capacity);
  renderer->normalises_sends = !send_normalisation_off;
  return renderer;
}

// Parameters, fitted scales and the room gate setting survive a reset.
void source_renderer_reset(source_renderer_s* renderer) {
  source_renderer_set_count(renderer, 0);
  renderer->rotation = kNoRotation;
  renderer->idle_slots = 0;
}

void source_renderer_set_enable(source_renderer_s* renderer, int32_t gates_room) {
  renderer->gates_room = gates_room;
}

// Five Q15 values: the reach, then one factor for each mode from 0 to 3. Null drops the parameters
// and brings back the tuning's scales. Either way the change takes effect at the next
// source_renderer_begin_block.
void source_renderer_set_params(source_renderer_s* renderer, const int32_t params[5]) {
  const auto value = [&](size_t i) { return static_cast<float>(params[i]) * 0x1p-15f; };
  renderer->params.reset();
  if (params) renderer->params = {value(0), {value(1), value(2), value(3), value(4)}};
  renderer->update_pending = true;
}

void source_renderer_invalidate(source_renderer_s* renderer, bool pending) {
  renderer->update_pending = pending;
}

// Constructs each source afresh, so earlier positions and gains are gone even if the count is the
// same as before.
void source_renderer_set_count(source_renderer_s* renderer, uint32_t count) {
  renderer->count = std::min(count, renderer->capacity);
  for (Source& source : renderer->sources()) new (&source) Source();
  renderer->feeds_room = false;
  renderer->rate = kDefaultSourceRate;
}

bool source_renderer_begin_block(source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                                 uint32_t count) {
  // The count is cut to the capacity before comparing. Otherwise a caller asking for 20 of 16
  // sources would restart them all in every block.
  if (std::min(count, renderer->capacity) == renderer->count && !renderer->update_pending) return false;
  source_renderer_set_count(renderer, count);
  renderer->scales.reset();
  // The fit needs the tuning's room, which is not at hand when the parameters are set.
  if (renderer->params) renderer->scales = fit_scales(*renderer->params, tuning->room);
  renderer->update_pending = false;
  return true;
}

// Call after source_renderer_begin_block, which settles the count. Rate and rotation are stored
// before the loop because compute_gains reads both from the renderer.
void source_renderer_update_gains(source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                                  const gain_update_s& update) {
  const SourceRate* rate = source_rate_find(tuning->sample_rate);
  renderer->rate = rate ? rate : kDefaultSourceRate;
  const bool has_turned = take_rotation(*renderer, update.rotation);

  renderer->feeds_room = false;
  for (uint32_t i = 0; i < renderer->count; ++i) {
    Source& source = renderer->storage[i];
    const render_element_s element =
        update.elements ? on_the_way(source.element, update.elements[i], update.position_factor)
                        : source.element;
    // Gains are costly, so they are computed again just for a new or changed element, or when the
    // head has turned under a present one.
    const bool is_stale = !source.has_gains || element != source.element || (has_turned && element.present);
    // Kept as the starting point of the next step towards the target, and read by compute_gains
    // below.
    source.element = element;
    source.has_gains = true;

    if (element.lfe) {
      // Set on each update, since the LFE gain passed in can change while the element does not.
      source.lfe_gain = linear_gain(element) * update.lfe_gain;
      continue;
    }
    if (is_stale) compute_gains(*renderer, *tuning, source);
    // Checked for unchanged sources too, because the flag was cleared before the loop. Panned and
    // near sources do not keep the room open.
    renderer->feeds_room |= element.mode > kNearMode;
  }
}

// Call once per slot. With a hold of 3, three slots after the last feeding one still pass and the
// fourth is gated, which leaves the room time to fade. A source that feeds the room starts the
// hold again.
bool source_renderer_delay_gate(source_renderer_s* renderer, const source_renderer_tuning_s* tuning,
                                bool has_room) {
  if (renderer->count == 0) return has_room;
  if (renderer->feeds_room) {
    renderer->idle_slots = 0;
  } else if (renderer->idle_slots < tuning->room_hold_slots) {
    ++renderer->idle_slots;
  } else if (renderer->room_is_gated(*tuning)) {
    return false;
  }
  return has_room;
}

}  // namespace mivo
