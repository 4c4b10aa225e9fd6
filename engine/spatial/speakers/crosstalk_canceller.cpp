/*
 * Runs a binaural pair in place through an inverse of the speaker-to-ear paths, for one of a few
 * tabulated layouts. In a block the split comes first: it takes centre and LFE out of the frame,
 * scales the other channels per bin, and notes whether a centre was taken, which processing reads
 * to add it back. Configuring just selects a table row and marks the filter stale, because the
 * design also depends on the start bin, which arrives with the slots.
 */
#include "engine/spatial/speakers/crosstalk_canceller.h"

#include <optional>

#include "engine/spatial/speakers/crosstalk_compensation.h"
#include "engine/spatial/speakers/crosstalk_paths.h"
#include "engine/spatial/speakers/head_model.h"

namespace mivo {
namespace {

// The wider the speakers stand, the lower the frequency up to which cancellation holds.
struct Layout {
  uint32_t serves_below;  // degrees
  int32_t angle;
  PerBaseRate<uint32_t> bands;
};

// The rows rise by their exclusive upper limit, and the first that fits is taken: 16 degrees
// passes 14, falls below 18, and is served by the design for 15.
constexpr Layout kLayouts[] = {
    {8, 6, {17, 17, 17}},   {10, 8, {15, 16, 15}},  {12, 10, {14, 14, 14}}, {14, 12, {14, 13, 13}},
    {18, 15, {12, 13, 12}}, {23, 20, {11, 11, 11}}, {28, 25, {10, 11, 10}}, {UINT32_MAX, 30, {9, 10, 9}},
};

constexpr float kEnergyFloor = 1e-16f;

const Layout* layout_for(uint32_t angle) {
  // The search ends one row early, so an angle that none of the earlier rows takes yields the last
  // row rather than an end pointer.
  return std::find_if(std::begin(kLayouts), std::end(kLayouts) - 1,
                      [&](const Layout& layout) { return angle < layout.serves_below; });
}

}  // namespace

struct crosstalk_canceller_s {
  inverse_filter_s filter;
  const Layout* layout;
  uint32_t base_rate;
  std::optional<uint32_t> designed_start_bin;  // none: the filter is not yet that of the layout
  bool centre_active;
};

namespace {

// Bins 0 and 1 share one centre in the sub-band tables, yet the delay between the ears turns them by
// different angles.
constexpr PerBin<float> kPathFrequencies = [] {
  PerBin<float> frequencies = kBinFrequencies;
  frequencies[0] = kCancellerBin0Frequency;
  frequencies[1] = kCancellerBin1Frequency;
  return frequencies;
}();

}  // namespace

// The paths are the head model's at unit energy. The near ear's shading adds no phase, so the ears differ by
// the far ear's path alone, and both take their phase from a point by the head's centre, which the sound
// reaches later than the near ear by about the model's lead.
void crosstalk_canceller_design(inverse_filter_s* filter, uint32_t base_rate, uint32_t angle,
                                uint32_t start_bin, const uint32_t* band_ends) {
  const Layout* layout = layout_for(angle);
  const uint32_t rate = base_rate_index(base_rate);
  filter->bands = layout->bands[rate];
  filter->bins = band_ends[filter->bands - 1];
  filter->retention = kInverseFilterRetention[rate];
  filter->energy_floor = kEnergyFloor;

  const head_response_s response = head_model_response(layout->angle, base_rate);
  for (uint32_t bin = 0; bin < filter->bins; bin += kLanes) {
    const f32x4 frequencies = load4(&kPathFrequencies[bin]);
    const auto [direct, cross] = head_model_ears(response, frequencies);
    const Complex4 centre = lag_phasor(frequencies * (-kCancellerPhaseCentre * response.lead));
    // The common factor conj(direct) turns the near path real and leaves the far one with the
    // phase difference between the ears. It scales both alike: amplitudes 2 and 1 become 4 and 2,
    // and dividing by the root of their energy, 20, gives 0.894 and 0.447.
    const Pair4 aligned = {direct * conj(direct) * centre, cross * conj(direct) * centre};
    const Pair4 ears = aligned * (1 / sqrt4(energy(aligned)));
    filter->paths[bin / kLanes] = {ears, mirrored(ears)};
  }
  inverse_filter_design(filter, start_bin, filter->bins);
}

namespace {

void design(crosstalk_canceller_s* canceller, uint32_t start_bin, const uint32_t* band_ends) {
  crosstalk_canceller_design(&canceller->filter, canceller->base_rate, canceller->layout->angle, start_bin,
                             band_ends);
  // Only the start bin is remembered, so band_ends has to stay the same as long as layout and base
  // rate do.
  canceller->designed_start_bin = start_bin;
}

void set_aside(const mivo_vr_band_buffer_s& frame, uint32_t channel, const mivo_vr_band_buffer_s& to) {
  channel_copy(to, 0, frame, channel);
  channel_zero(frame, channel);
}

void compensate(const mivo_vr_band_buffer_s& frame, uint32_t channel, const PerBin<float>& gains) {
  for (uint32_t bin = 0; bin < frame.bins; bin += kLanes) {
    const f32x4 four = load4(&gains[bin]);
    // Real and imaginary parts alternate, so gains a b c d widen to a a b b and c c d d. Each step
    // writes eight floats, so a row needs room up to a multiple of four bins.
    const f32x4 low = shuffle<0, 0, 1, 1>(four, four), high = shuffle<2, 2, 3, 3>(four, four);
    for (uint32_t slot = 0; slot < frame.slots; ++slot) {
      float* values = frame.data[channel][slot] + 2 * bin;
      store4(values, load4(values) * low);
      store4(values + kLanes, load4(values + kLanes) * high);
    }
  }
}

}  // namespace

size_t crosstalk_canceller_size() { return placed_size<crosstalk_canceller_s>(); }
size_t crosstalk_canceller_scratch_size() { return placed_size<pair_scratch_s>(); }

crosstalk_canceller_s* crosstalk_canceller_init(uint32_t base_rate, uint32_t angle, void* memory) {
  auto* canceller = place<crosstalk_canceller_s>(memory);
  crosstalk_canceller_configure(canceller, base_rate, angle);
  return canceller;
}

void crosstalk_canceller_reset(crosstalk_canceller_s* canceller) { canceller->filter.energies = {}; }

void crosstalk_canceller_configure(crosstalk_canceller_s* canceller, uint32_t base_rate, uint32_t angle) {
  const Layout* layout = layout_for(angle);
  // Rows are compared, not angles: going from 15 to 17 degrees stays in one row and keeps the
  // filter.
  if (layout == canceller->layout && base_rate == canceller->base_rate) return;
  canceller->layout = layout;
  canceller->base_rate = base_rate;
  canceller->designed_start_bin.reset();
}

void crosstalk_canceller_split(crosstalk_canceller_s* canceller, const mivo_vr_band_buffer_s& frame,
                               const mivo_vr_band_buffer_s* centre, const mivo_vr_band_buffer_s* lfe,
                               uint32_t lfe_index) {
  canceller->centre_active = centre && frame.channels > kCentre;
  if (canceller->centre_active) set_aside(frame, kCentre, *centre);
  if (lfe && lfe_index < frame.channels) set_aside(frame, lfe_index, *lfe);

  const PerBin<float>& gains = kCrosstalkCompensation[base_rate_index(canceller->base_rate)];
  for (uint32_t channel = 0; channel < frame.channels; ++channel) {
    const bool emptied = canceller->centre_active && channel == kCentre;
    // The LFE is exempt by its index, so it also goes unscaled when no buffer was given and it
    // stays in the frame.
    if (channel != lfe_index && !emptied) compensate(frame, channel, gains);
  }
}

void crosstalk_canceller_process(crosstalk_canceller_s* canceller, const mivo_vr_band_buffer_s& pair,
                                 const mivo_vr_band_buffer_s* centre, uint32_t start_bin,
                                 const uint32_t* band_ends, void* scratch) {
  for (uint32_t slot = 0; slot < pair.slots; ++slot) {
    crosstalk_canceller_band_matrix(canceller, pair.data[kLeft][slot], pair.data[kRight][slot], start_bin,
                                    band_ends, scratch);
  }
  // Added after the filter, the centre is not cancelled. The flag keeps out a buffer that the last
  // split did not fill.
  if (canceller->centre_active && centre) pair_add_centre(pair, *centre);
}

void crosstalk_canceller_band_matrix(crosstalk_canceller_s* canceller, float* left, float* right,
                                     uint32_t start_bin, const uint32_t* band_ends, void* scratch) {
  // An empty optional differs from any number, so the first slot after a change of layout designs
  // the filter, and later slots with the same start bin cost one comparison.
  if (canceller->designed_start_bin != start_bin) design(canceller, start_bin, band_ends);
  inverse_filter_apply(&canceller->filter, left, right, band_ends, scratch);
}

}  // namespace mivo
