#include "engine/dynamics/classifier/front_end.h"

#include <algorithm>
#include <cmath>

#include "engine/dynamics/classifier/cadence.h"
#include "engine/primitives/complex.h"

namespace mivo {
namespace {

constexpr float kFrontPairGain = 0.5f;
constexpr float kCentreGain = 1.414f;

// Far above full scale. What exceeds it, or is no number, counts as silence, so the features stay finite.
constexpr float kHighestPower = 1e12f;

// The fold is twice the downmix of one or two channels and four times that of more. The headroom of the
// downmix's largest part, the octaves (0 to 60) by which it could grow and stay below 1, sets the exponent.
int32_t slot_exponent(float loudest_part, uint32_t channels) {
  constexpr int kMostHeadroom = 60;
  const bool is_multichannel = channels > 2;
  int octaves = 0;
  std::frexp(loudest_part, &octaves);
  const int headroom =
      loudest_part > 0 ? std::clamp((is_multichannel ? 2 : 1) - octaves, 0, kMostHeadroom) : kMostHeadroom;
  return is_multichannel ? headroom - 5 : headroom + static_cast<int32_t>(channels) - 6;
}

// Adds the slot's powers, and gives the largest real or imaginary part of a folded bin that counts.
template <typename Fold>
float add_powers(PerBin<float>& powers, Fold fold) {
  constexpr i32x4 kLane = {0, 1, 2, 3};
  f32x4 loudest{};
  for (uint32_t bin = 0; bin < kBinStride; bin += kLanes) {
    const Complex4 value = fold(bin);
    const f32x4 power = norm(value);
    store4(&powers[bin], load4(&powers[bin]) + power);
    const i32x4 counts =
        (static_cast<int32_t>(bin) + kLane < static_cast<int32_t>(kBins)) & (power < kHighestPower);
    loudest = max4(loudest, counts ? max4(abs4(value.re), abs4(value.im)) : f32x4{});
  }
  return std::max(std::max(loudest[0], loudest[1]), std::max(loudest[2], loudest[3]));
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
  frame.exponent = front_end.exponent;
  front_end.powers.fill(0);
  front_end.slots = 0;
}

}  // namespace

void content_classifier_front_end(classifier_front_end_s* front_end, const mivo_vr_band_buffer_s& input,
                                  uint32_t slot, classifier_frame_s* frame) {
  const float* left = input.data[kLeft][slot];
  const float* right = input.channels > 1 ? input.data[kRight][slot] : left;
  const auto pair = [=](uint32_t bin) { return load_complex4(left, bin) + load_complex4(right, bin); };
  float loudest_part = 0;
  if (input.channels <= 2) {
    loudest_part = add_powers(front_end->powers, pair);
  } else {
    const float* centre = input.data[kCentre][slot];
    loudest_part = add_powers(front_end->powers, [=](uint32_t bin) {
      return pair(bin) * splat(kFrontPairGain) + load_complex4(centre, bin) * splat(kCentreGain);
    });
  }
  const int32_t exponent = slot_exponent(loudest_part, input.channels);
  front_end->exponent = front_end->slots == 0 ? exponent : std::min(front_end->exponent, exponent);
  if (++front_end->slots == kSlotsPerFrame) finish_frame(*front_end, *frame);
}

}  // namespace mivo
