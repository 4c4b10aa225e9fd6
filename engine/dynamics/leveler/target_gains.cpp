#include "engine/dynamics/leveler/target_gains.h"

namespace mivo {
namespace {

using Spectra = PerRecord<leveler_spectrum_s>;

constexpr float kHighestGain = 0.060137428f;  // about 17 dB

// A band or group further than this below the loudness around it has no say in the common cap. For groups, by
// their count, it is where each of that many equal groups would lie.
constexpr float kMinorBandDepth = 0.21077698f;
constexpr std::array<float, kMaxChannelGroups + 1> kMinorGroupDepth = {0, 0, 0.0429553054f, 0.0680825487f};

struct Range {
  float low;
  float high;

  float limit(float gain) const { return std::min(std::max(gain, low), high); }
  f32x4 limit(f32x4 gains) const { return clamp4(gains, low, high); }
};

// The curves fall, so the gain for the louder of two inputs is the lower one.
Range range_between(float present_gain, float resting_gain, bool louder_now) {
  return louder_now ? Range{present_gain, resting_gain} : Range{resting_gain, present_gain};
}

// Each band and group is treated as if the whole programme had left its long-term loudness as far as they
// have left theirs. The bands then stay between the gain of their total now and its gain at rest.
Spectra curve_gains(const leveler_compression_s& compression, const leveler_band_record_s& record,
                    const Spectra& tracked, const Spectra& smoothed) {
  const auto curve = [&](auto x) { return volume_leveler_curve_eval(compression.curve, clamp_to_scale(x)); };
  const float offset = compression.leveling_gain - kReferenceLoudness;
  const float operating_point = tracked[kOverall].total + offset;

  Spectra gains;
  Range overall_range{};
  for (uint32_t r = 0; r < record.count(); ++r) {
    const leveler_spectrum_s& now = record.loudness[r];
    const float shift = r == kOverall ? offset : operating_point - tracked[r].total;
    const float resting = std::min(tracked[r].total, smoothed[r].total);
    const float total_gain = curve(now.total + shift);
    gains[r].total = r == kOverall ? total_gain : overall_range.limit(total_gain);

    const Range range = range_between(gains[r].total, curve(resting + shift), resting < now.total);
    if (r == kOverall) overall_range = range;
    gains[r].bands =
        map_bands([&](f32x4 band, f32x4 usual) { return range.limit(curve(operating_point - usual + band)); },
                  now.bands, tracked[r].bands);
  }
  return gains;
}

// The share of a boost that is given: it fades out in a pause, so that noise is not raised.
float boost_gate(float loudness) {
  constexpr float kClosed = 0.24094655f;
  constexpr float kSlope = 4 * 0.5845423f;
  if (loudness >= kPauseLoudness) return kAlmostOne;
  const float x = std::max(loudness - kClosed, 0.0f) * kSlope;
  return (x * x) * (x * x) * x;
}

float lowest_major_gain(const leveler_spectrum_s& gains, const leveler_spectrum_s& tracked, uint32_t bands) {
  float lowest = gains.total;
  for (uint32_t band = 0; band < bands; ++band) {
    if (tracked.bands[band] > tracked.total - kMinorBandDepth) lowest = std::min(lowest, gains.bands[band]);
  }
  return lowest;
}

template <typename Operation>
void transform_spectrum(leveler_spectrum_s& gains, Operation operation) {
  gains.bands = map_bands(operation, gains.bands);
  gains.total = operation(splat(gains.total))[0];
}

// While the programme is quieter than usual, nothing is raised further than its least raised major part.
void cap_gains(Spectra& gains, const leveler_band_record_s& record, const Spectra& tracked) {
  float cap = lowest_major_gain(gains[kOverall], tracked[kOverall], record.bands);
  const auto capped = [&](f32x4 gain) { return min4(gain, splat(cap)); };
  transform_spectrum(gains[kOverall], capped);
  for (uint32_t r = kFirstGroup; r < record.count(); ++r) {
    if (tracked[r].total > tracked[kOverall].total - kMinorGroupDepth[record.groups])
      cap = std::min(cap, lowest_major_gain(gains[r], tracked[r], record.bands));
  }
  for (uint32_t r = kFirstGroup; r < record.count(); ++r) transform_spectrum(gains[r], capped);
}

}  // namespace

Spectra leveler_target_gains(const leveler_compression_s& compression, const leveler_band_record_s& record,
                             const Spectra& tracked, const Spectra& smoothed) {
  Spectra gains = curve_gains(compression, record, tracked, smoothed);
  const float loudness = record.loudness[kOverall].total;
  const float gate =
      gains[kOverall].total + compression.leveling_gain > 0 ? boost_gate(loudness) : kAlmostOne;
  if (tracked[kOverall].total >= loudness) cap_gains(gains, record, tracked);

  for (uint32_t r = 0; r < record.count(); ++r) {
    if (!compression.drc_enable) gains[r] = {};
    transform_spectrum(gains[r], [&](f32x4 gain) {
      return clamp4((gain + compression.leveling_gain) * gate, -kAlmostOne, kHighestGain);
    });
  }
  return gains;
}

}  // namespace mivo
