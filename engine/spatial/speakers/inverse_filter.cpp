/*
 * Inverts the paths from two speakers to the ears, bin by bin, and applies the result to a stereo
 * slot in place. The design reads the stored paths and writes the inverse that the apply step
 * uses, so it has to run first and again after the paths change. Applying takes two passes,
 * because the gain of a band depends on energies from all its bins.
 */
#include "engine/spatial/speakers/inverse_filter.h"

#include <cmath>

namespace mivo {
namespace {

// -25 dB: where the paths nearly cancel, it limits the inverse to a gain of 19 dB.
constexpr float kRegularisation = 0.0031622776f;

// (1 + r) (H* H + r I)^-1 H*, which leaves a path of unit gain as it is.
PairMatrix regularised_inverse(const PairMatrix& paths) {
  const auto& [left, right] = paths;
  const PairMatrix adjoint = {{conj(left.left), conj(right.left)}, {conj(left.right), conj(right.right)}};
  PairMatrix gram = {adjoint * left, adjoint * right};
  gram.from_left.left.re += kRegularisation;
  gram.from_right.right.re += kRegularisation;
  // The Gram matrix is Hermitian, so its determinant is real, and the regularisation keeps it
  // above zero. For identity paths the result is (1 + r) (1 + r) / (1 + r)^2 = 1.
  const f32x4 scale = (1 + kRegularisation) / determinant(gram).re;
  return {adjugate(gram) * adjoint.from_left * scale, adjugate(gram) * adjoint.from_right * scale};
}

}  // namespace

void inverse_filter_design(inverse_filter_s* filter, uint32_t start_bin, uint32_t end_bin) {
  for (uint32_t bin = 0; bin < filter->bins; bin += kLanes) {
    filter->inverse[bin / kLanes] =
        select(bins_within(bin, start_bin, end_bin), regularised_inverse(filter->paths[bin / kLanes]),
               identity_matrix());
  }
}

void inverse_filter_apply(inverse_filter_s* filter, float* left, float* right, const uint32_t* band_ends,
                          void* scratch) {
  auto& work = scratch_as<pair_scratch_s>(scratch);
  const uint32_t bins = filter->bins;
  for (uint32_t bin = 0; bin < bins; bin += kLanes) {
    const Pair4 in = load_pair(left, right, bin);
    const Pair4 speakers = filter->inverse[bin / kLanes] * in;
    work.energies.store(bin, energy(in), energy(speakers), energy(filter->paths[bin / kLanes] * speakers));
    store_pair(left, right, bin, speakers);
  }

  const float floor = filter->energy_floor;
  for (uint32_t band = 0, first = 0; band < filter->bands; first = band_ends[band++]) {
    const uint32_t end = std::min(band_ends[band], bins);
    const f32x4 energies = work.energies.smooth(filter->energies[band], first, end, filter->retention);
    const float in = energies[0], speakers = energies[1], ears = energies[2];
    // Compares the input with the mean of speaker and ear energy. If both equal the input the gain
    // is 1; speakers at four times the input, with ears equal to it, give sqrt(2 / 5) = 0.63. A
    // positive floor brings silence to 1.
    work.gains.fill(first, end, std::sqrt((2 * in + floor) / (ears + floor + speakers)));
  }
  // The lanes past the last bin belong to no band, but the loop below still loads them.
  work.gains.fill(bins, round_up(bins, kLanes), 1);

  for (uint32_t bin = 0; bin < bins; bin += kLanes)
    store_pair(left, right, bin, load_pair(left, right, bin) * work.gains.load(bin));
}

void pair_add_centre(const mivo_vr_band_buffer_s& pair, const mivo_vr_band_buffer_s& mono) {
  // Two speakers at 0.707 together carry about the power of the mono signal, as 2 * 0.707^2 is
  // close to 1.
  constexpr float kCentreShare = 0.707f;
  channel_add_scaled(pair, kLeft, mono, 0, kCentreShare);
  channel_add_scaled(pair, kRight, mono, 0, kCentreShare);
}

}  // namespace mivo
