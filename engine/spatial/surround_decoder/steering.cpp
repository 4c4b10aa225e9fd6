#include "engine/spatial/surround_decoder/steering.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/base/level_math.h"
#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

// The share of a block in each band's statistics at 48 kHz. A low band has few bins and needs longer for a
// steady direction: its time constant is 99 ms, and each band above takes 4 ms less.
constexpr PerBand<double> kAttackAt48k = {0.05245, 0.05459, 0.05692, 0.05947, 0.06224, 0.06528, 0.06864,
                                          0.07237, 0.07652, 0.08117, 0.08642, 0.09242, 0.09929, 0.10727,
                                          0.11663, 0.12783, 0.14134, 0.15804, 0.17929, 0.20699};

// The same time constants at another base rate, whose blocks are longer.
constexpr upmix_smoothing_s smoothing_at(double base_rate) {
  constexpr double kSlowHalfLife = 0.2;  // seconds
  const double block = kBaseBlockLength / base_rate;
  const double blocks_per_48k_block = 48000 / base_rate;
  upmix_smoothing_s smoothing{{}, static_cast<float>(constant::exp2(-block / kSlowHalfLife))};
  for (uint32_t band = 0; band < kMaxBands; ++band) {
    smoothing.attack[band] =
        static_cast<float>(1 - constant::pow(1 - kAttackAt48k[band], blocks_per_48k_block));
  }
  return smoothing;
}

// Four lanes of a·b + c·d, summed in double. A product of two floats is exact there.
class DoubleSums {
 public:
  void add(f32x4 a, f32x4 b, f32x4 c, f32x4 d) {
    low_ += wide_low(a) * wide_low(b) + wide_low(c) * wide_low(d);
    high_ += wide_high(a) * wide_high(b) + wide_high(c) * wide_high(d);
  }
  double total() const { return (low_[0] + low_[1]) + (high_[0] + high_[1]); }

 private:
  f64x2 low_{}, high_{};
};

float smooth(float previous, float input, float share) {
  const float value = (1 - share) * previous + share * input;
  return std::abs(value) < std::numeric_limits<float>::min() ? 0 : value;
}

// 0 up to 3 dB above the slow power, 1 from 9 dB.
float onset_strength(float power, float slow_power) {
  constexpr float kFloor = 1e-9f, kThreshold = 0.5011872f, kPerOctave = 0.5017167f;
  const float rise = kThreshold * (power + kFloor) / (slow_power + kFloor);
  return rise > 1 ? std::clamp(kPerOctave * log2_approx(rise), 0.0f, 1.0f) : 0;
}

// The angle of (x, y) in turns, 0..1, within 0.0007.
float turns_of(float x, float y) {
  const float across = std::abs(x), up = std::abs(y);
  if (!(across + up > 0)) return 0;
  const float ratio = std::min(across, up) / std::max(across, up);
  const float octant = (0.16864014f - 0.043182373f * ratio) * ratio;
  const float quadrant = up >= across ? 0.25f - octant : octant;
  const float half = x >= 0 ? quadrant : 0.5f - quadrant;
  return y < 0 ? 1 - half : half;
}

uint32_t direction_of(const band_statistics_s& statistics) {
  constexpr uint32_t kFineSteps = 32;
  const float fine = turns_of(statistics.difference, 2 * statistics.cross) * (kDirections * kFineSteps);
  // NOLINTNEXTLINE(bugprone-incorrect-roundings): `fine` is never negative
  return std::min(static_cast<uint32_t>(fine + 0.5f) / kFineSteps, kDirections - 1);
}

const upmix_region_s& region_at(const upmix_instance_s& instance, uint32_t direction) {
  const upmix_region_s* region = instance.regions.data();
  while (region->end <= direction) ++region;
  return *region;
}

pair_gains_s scaled(pair_gains_s gains, float gain) { return {gains.left * gain, gains.right * gain}; }

// `kept` of the centre stays; the rest is decoded again as left alone and as right alone, `moved` each.
void redistribute(band_steering_s& steering, const upmix_instance_s& instance, float kept, float moved) {
  constexpr uint32_t kCentreOutput = 1;
  upmix_feed_s& centre = steering.feeds[steering.feeds[0].output == kCentreOutput ? 0 : 1];
  if (centre.output != kCentreOutput) return;

  const upmix_region_s& left = region_at(instance, 0);
  const upmix_region_s& right = region_at(instance, kDirections / 2 - 1);
  const auto add = [&](uint32_t output, float gain) {
    if (gain != 0) steering.feeds[steering.feed_count++] = {output, scaled(centre.gains, moved * gain)};
  };
  for (const upmix_feed_s& feed : {left.primary, left.secondary}) add(feed.output, feed.gains.left);
  for (const upmix_feed_s& feed : {right.primary, right.secondary}) add(feed.output, feed.gains.right);
  centre.gains = scaled(centre.gains, kept);
}

}  // namespace

constinit const PerBaseRate<upmix_smoothing_s> kUpmixSmoothing = {
    smoothing_at(kBaseRates[0]), smoothing_at(kBaseRates[1]), smoothing_at(kBaseRates[2])};

void band_statistics_update(band_statistics_s& statistics, std::span<const pair_bin_s> bins, float attack,
                            float slow_decay) {
  // A loud bin would swallow the quiet ones of its band in single precision, and with them the
  // difference of the sides and their cross power: the block's sums are taken in double.
  DoubleSums left, right, cross;
  for (const pair_bin_s& bin : bins) {
    left.add(bin.left.re, bin.left.re, bin.left.im, bin.left.im);
    right.add(bin.right.re, bin.right.re, bin.right.im, bin.right.im);
    cross.add(bin.left.re, bin.right.re, bin.left.im, bin.right.im);
  }
  const double left_power = left.total(), right_power = right.total();
  const auto power = static_cast<float>(left_power + right_power);
  statistics.sum = smooth(statistics.sum, power, attack);
  statistics.difference = smooth(statistics.difference, static_cast<float>(left_power - right_power), attack);
  statistics.cross = smooth(statistics.cross, static_cast<float>(cross.total()), attack);

  const float onset = onset_strength(power, statistics.slow_sum);
  statistics.transient = onset > statistics.transient ? onset : statistics.transient * slow_decay;
  statistics.slow_sum = smooth(statistics.slow_sum, power, 1 - slow_decay);
}

void band_steer(band_steering_s& steering, const band_statistics_s& statistics,
                const upmix_instance_s& instance, const ambience_mode_s& ambience) {
  // The dominant sound is the pair's projection on its principal axis, times its coherence:
  // the matrix [[left, cross], [cross, right]]. A band far below kQuietPower is all ambience.
  constexpr float kQuietPower = 2e-7f;
  const float scale = 1 / (statistics.sum + kQuietPower);
  const float tilt = 0.5f * statistics.difference * scale;
  const float cross = statistics.cross * scale;
  const float half_coherence = std::sqrt(tilt * tilt + cross * cross);
  const float left = half_coherence + tilt, right = half_coherence - tilt;

  const auto of_dominant = [&](const upmix_feed_s& feed) {
    const pair_gains_s pan = feed.gains;
    return upmix_feed_s{feed.output,
                        {pan.left * left + pan.right * cross, pan.left * cross + pan.right * right}};
  };
  const upmix_region_s& region = region_at(instance, direction_of(statistics));
  steering.feed_count = 2;
  steering.feeds[0] = of_dominant(region.primary);
  steering.feeds[1] = of_dominant(region.secondary);
  steering.left_ambience = {1 - left, -cross};
  steering.right_ambience = {-cross, 1 - right};

  // A crossfade that keeps the power although the two matrices are correlated.
  const float transient = statistics.transient;
  const float steady = std::sqrt(1 - transient * transient);
  const float gain = 1 / std::sqrt(1 + 2 * ambience.correlation * transient * steady);
  steering.steady = gain * steady;
  steering.transient = gain * transient;
}

void centre_bass_redistribute(PerBand<band_steering_s>& steering, const upmix_instance_s& instance) {
  redistribute(steering[0], instance, 0, kHalfPower);
  redistribute(steering[1], instance, kHalfPower, 0.5f);
}

}  // namespace mivo
