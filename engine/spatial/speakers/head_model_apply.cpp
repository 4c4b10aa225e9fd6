// Cancellation colours what both channels share, and dialog sits there. So the centre is estimated per band
// from the balance of mid and side, and led around the filter.
#include <cmath>

#include "engine/spatial/speakers/head_model.h"

namespace mivo {
namespace {

// Per slot.
constexpr PerBand<float> kEnergyRetention = {0.9866f, 0.9861f, 0.9855f, 0.9848f, 0.9841f, 0.9833f, 0.9824f,
                                             0.9814f, 0.9803f, 0.9791f, 0.9777f, 0.9760f, 0.9742f, 0.9720f,
                                             0.9695f, 0.9664f, 0.9626f, 0.9579f, 0.9518f, 0.9437f};
constexpr float kLeastCentre = 0.02f;
constexpr float kMostCentre = 0.98f;

float centre_share(float mid_energy, float side_energy) {
  if (mid_energy == 0) return side_energy == 0 ? kLeastCentre : kMostCentre;
  // A side signal with a quarter of the mid's energy gives 1 - sqrt(0.25) = 0.5. One as strong as
  // the mid, or stronger, ends at the lower limit.
  return std::clamp(1 - std::sqrt(side_energy / mid_energy), kLeastCentre, kMostCentre);
}

Complex4 mid_of(const Pair4& pair) { return (pair.left + pair.right) * splat(0.5f); }
Complex4 side_of(const Pair4& pair) { return (pair.left - pair.right) * splat(0.5f); }

}  // namespace

// Measures each bin first, then smooths the energies per band and spreads one share over the
// band's bins. The retention counts in slots, so this has to run once for each slot, in order.
void head_model_centre_split(virtualizer_slot_s* state, const float* left, const float* right,
                             const head_model_filter_s* filter, const uint32_t* band_ends,
                             pair_scratch_s& work) {
  for (uint32_t bin = 0; bin < band_ends[filter->cutoff_bands - 1]; bin += kLanes) {
    const Pair4 in = load_pair(left, right, bin);
    work.energies.store(bin, norm(mid_of(in)), norm(side_of(in)));
  }
  for (uint32_t band = 0, first = 0; band < filter->cutoff_bands; first = band_ends[band++]) {
    // Bins below the start bin are not filtered, so they are kept out of the estimate.
    const f32x4 energies = work.energies.smooth(state->energies[band], std::max(first, filter->start_bin),
                                                band_ends[band], kEnergyRetention[band]);
    // Rounding up leaves no lane of the last vector unset. Where another band follows, it
    // overwrites the surplus from its own first bin.
    work.gains.fill(first, round_up(band_ends[band], kLanes), centre_share(energies[0], energies[1]));
  }
}

void head_model_filter_apply(virtualizer_slot_s* state, const mivo_vr_band_buffer_s& pair,
                             const head_model_filter_s* filter, const uint32_t* band_ends, void* scratch) {
  auto& work = scratch_as<pair_scratch_s>(scratch);
  const uint32_t start = filter->start_bin, end = filter->cutoff_bin;
  for (uint32_t slot = 0; slot < pair.slots; ++slot) {
    float* left = pair.data[kLeft][slot];
    float* right = pair.data[kRight][slot];
    // Has to precede the loop below, which overwrites the input that the estimate is made from.
    head_model_centre_split(state, left, right, filter, band_ends, work);
    // Begins on a whole vector: a start bin of 5 begins at 4, and the select below hands bin 4
    // back unchanged.
    for (uint32_t bin = start - start % kLanes; bin < end; bin += kLanes) {
      const Pair4 in = load_pair(left, right, bin);
      const Complex4 centre = mid_of(in) * work.gains.load(bin);
      // Only what remains without the centre is filtered. With equal channels the share is 0.98,
      // so just 2% of the amplitude goes through the matrix.
      const Pair4 sides = filter->matrices[bin / kLanes] * Pair4{in.left - centre, in.right - centre};
      const Pair4 out = {sides.left + centre, sides.right + centre};
      store_pair(left, right, bin, select(bins_within(bin, start, end), out, in));
    }
  }
}

}  // namespace mivo
