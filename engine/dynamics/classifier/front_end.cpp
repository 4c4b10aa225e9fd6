#include "engine/dynamics/classifier/front_end.h"

#include <algorithm>

#include "engine/dynamics/classifier/cadence.h"
#include "engine/primitives/complex.h"

namespace mivo {
namespace {

constexpr float kFrontPairGain = 0.5f;
constexpr float kCentreGain = 1.414f;

// Far above full scale. What exceeds it, or is no number, counts as silence, so the features stay finite.
constexpr float kHighestPower = 1e12f;

template <typename Fold>
void add_powers(PerBin<float>& powers, Fold fold) {
  for (uint32_t bin = 0; bin < kBinStride; bin += kLanes)
    store4(&powers[bin], load4(&powers[bin]) + norm(fold(bin)));
}

void finish_frame(classifier_front_end_s& front_end, classifier_frame_s& frame) {
  std::fill(front_end.powers.begin() + kBins, front_end.powers.end(), 0.0f);
  f32x4 total{};
  for (uint32_t bin = 0; bin < kBinStride; bin += kLanes) {
    const f32x4 power = load4(&front_end.powers[bin]);
    const f32x4 magnitude = sqrt4(power < kHighestPower ? power : f32x4{}) * front_end.gain;
    store4(&frame.magnitudes[bin], magnitude);
    total += magnitude;
  }
  frame.total = lane_sum(total);
  front_end.powers.fill(0);
  front_end.slots = 0;
}

}  // namespace

void content_classifier_front_end(classifier_front_end_s* front_end, const mivo_vr_band_buffer_s& input,
                                  uint32_t slot, classifier_frame_s* frame) {
  const float* left = input.data[kLeft][slot];
  const float* right = input.channels > 1 ? input.data[kRight][slot] : left;
  const auto pair = [=](uint32_t bin) { return load_complex4(left, bin) + load_complex4(right, bin); };
  if (input.channels <= 2) {
    add_powers(front_end->powers, pair);
  } else {
    const float* centre = input.data[kCentre][slot];
    add_powers(front_end->powers, [=](uint32_t bin) {
      return pair(bin) * splat(kFrontPairGain) + load_complex4(centre, bin) * splat(kCentreGain);
    });
  }
  if (++front_end->slots == kSlotsPerFrame) finish_frame(*front_end, *frame);
}

}  // namespace mivo
