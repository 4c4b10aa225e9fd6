/*
 * Widens each speaker pair by filtering its two channels through the head model, in memory that
 * one layout function carves for both the size query and the init. Each block first settles which
 * filter applies: for a tracked listener one designed for the geometry, otherwise one from the
 * ladder, chosen or mixed by strength. Filters are kept until the angles or the tracking mode
 * change. Init must come before the first block, since it gives each pair its slot and its filter
 * memory.
 */
#include "engine/spatial/speakers/virtualizer.h"

namespace mivo {
namespace {

constexpr size_t kRungs = virtualizer_ladder_s::kRungs;

// The rungs lie closer at the narrow end, where the filters change fastest.
constexpr std::array<int32_t, kRungs> kRungSteps = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 15, 17};

// Returns the canceller's memory.
void* lay_out_pairs(Carver& carver, virtualizer_s* virtualizer) {
  // virtualizer_size runs this with a carver that counts, virtualizer_init with the real memory,
  // so both runs must take the same blocks; only the slot's construction may depend on which run
  // it is.
  for (virtualizer_pair_s& pair : virtualizer->pairs) {
    // Clears the working pointer, which makes filter_for design again at the pair's next block.
    pair = {};
    void* slot_memory = carver.take_bytes(virtualizer_slot_size());
    if (!carver.is_counting()) pair.slot = virtualizer_slot_init(slot_memory);
    for (void*& memory : pair.ladder_memory) memory = carver.take_bytes(head_model_size());
    pair.working_memory = carver.take_bytes(head_model_size());
  }
  return carver.take_bytes(crosstalk_canceller_size());
}

void design_ladder(virtualizer_pair_s* pair, const head_model_rate_s& rate, head_model_geometry_s geometry) {
  const int32_t narrowest = geometry.speaker_angles[0];
  const int32_t span = geometry.virtual_angle - narrowest;
  for (size_t rung = 0; rung < kRungs; ++rung) {
    // In whole degrees: from 10 to 44 the rungs lie at 10, 12, 14 and so on to 24, then at 28 up
    // to 44. A short span can give neighbouring rungs the same angle.
    geometry.virtual_angle = narrowest + kRungSteps[rung] * span / kRungSteps.back();
    pair->ladder.angles[rung] = static_cast<float>(geometry.virtual_angle);
    pair->ladder.filters[rung] = head_model_design(rate, geometry, true, pair->ladder_memory[rung]);
  }
  // virtualizer_interpolate writes nothing but the matrices, so the rest of the filter comes from
  // this copy of the top rung.
  pair->working = place<head_model_filter_s>(pair->working_memory);
  *pair->working = *pair->ladder.filters.back();
}

head_model_filter_s* filter_for(virtualizer_pair_s* pair, const head_model_rate_s& rate,
                                const virtualizer_settings_s& settings) {
  const head_model_geometry_s& geometry = settings.geometry;
  const virtualizer_pair_s::Design design = {geometry.virtual_angle, geometry.speaker_angles,
                                             settings.tracking};
  if (!pair->working || pair->design != design) {
    pair->design = design;
    if (settings.tracking) {
      pair->working = head_model_design(rate, geometry, false, pair->working_memory);
    } else {
      design_ladder(pair, rate, geometry);
    }
  }
  if (settings.tracking) return pair->working;
  if (settings.strength == 1) return pair->ladder.filters.back();
  virtualizer_interpolate(pair->ladder, pair->working, settings.strength);
  return pair->working;
}

Pair4 between(const Pair4& from, const Pair4& to, f32x4 share) {
  return {(to.left - from.left) * share + from.left, (to.right - from.right) * share + from.right};
}

}  // namespace

size_t virtualizer_size() {
  virtualizer_s unused;
  return carved_size(lay_out_pairs, &unused);
}

size_t virtualizer_scratch_size() { return placed_size<pair_scratch_s>(); }
size_t virtualizer_slot_size() { return placed_size<virtualizer_slot_s>(); }
virtualizer_slot_s* virtualizer_slot_init(void* memory) { return place<virtualizer_slot_s>(memory); }

void virtualizer_init(virtualizer_s* virtualizer, const listening_area_table_s* listening_area,
                      uint32_t base_rate) {
  Carver carver(virtualizer->memory);
  virtualizer->canceller = crosstalk_canceller_init(base_rate, 0, lay_out_pairs(carver, virtualizer));
  virtualizer->listening_area = listening_area;
}

void virtualizer_pair_process(virtualizer_pair_s* pair, const mivo_vr_band_buffer_s& channels,
                              const head_model_rate_s& rate, const virtualizer_settings_s& settings,
                              void* scratch) {
  head_model_filter_s* filter = filter_for(pair, rate, settings);
  // Every block, since a new design or a new strength brings another filter into use.
  head_model_set_start_bin(filter,
                           static_cast<float>(settings.cutoff_hz) / static_cast<float>(rate.base_rate));
  head_model_filter_apply(pair->slot, channels, filter, rate.band_ends, scratch);
}

void virtualizer_interpolate(const virtualizer_ladder_s& ladder, head_model_filter_s* out, float strength) {
  const auto& angles = ladder.angles;
  const float angle = strength * strength * (angles.back() - angles.front()) + angles.front();
  size_t rung = kRungs - 1;
  while (rung > 0 && angles[rung] > angle) --rung;
  if (rung == kRungs - 1) {
    out->matrices = ladder.filters.back()->matrices;
    return;
  }

  // The search stops at the highest rung that is not above the angle, so the next one is above it
  // and the divisor is positive, even where rungs share an angle. With rungs from 10 to 44
  // degrees, strength 0.5 gives 18.5, between rung 4 at 18 and rung 5 at 20: a share of 0.25.
  const f32x4 share = splat((angle - angles[rung]) / (angles[rung + 1] - angles[rung]));
  for (size_t group = 0; group < out->matrices.size(); ++group) {
    const PairMatrix& below = ladder.filters[rung]->matrices[group];
    const PairMatrix& above = ladder.filters[rung + 1]->matrices[group];
    out->matrices[group] = {between(below.from_left, above.from_left, share),
                            between(below.from_right, above.from_right, share)};
  }
}

}  // namespace mivo
