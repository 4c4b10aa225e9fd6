/*
 * Keeps a sliding histogram of loudness in a ring of entries. The blocks of a period compete, and
 * the winner replaces the oldest entry: the old shares leave the bins before the new ones are
 * added. Each entry stores the shares it added, so that the same amounts can be taken out later.
 * Density queries split their loudness between bins in the same way and change nothing.
 */
#include "engine/dynamics/leveler/level_histogram.h"

#include <cmath>
#include <numbers>

#include "engine/dynamics/leveler/band_record.h"
#include "engine/primitives/elementary.h"

namespace mivo {
namespace {

using Entry = level_histogram_s::Entry;

constexpr float kBinsPerLoudness = 140;
constexpr float kPeriod = 0.5f;
constexpr float kEntryScale = 0.00833f;  // keeps a full histogram's total below 1

// The shares are a cosine and a sine, so that an entry's overlap with itself is the same anywhere in a bin.
Entry entry_at(float loudness, float weight) {
  constexpr uint32_t kLastBin = level_histogram_s::kBinCount - 1;
  const float position = std::clamp((loudness - kFaintLoudness) * kBinsPerLoudness, 0.0f, float{kLastBin});
  // The top position, 50, falls in bin 49 with its whole share in the upper neighbour, so `bin +
  // 1` stays inside the array.
  const uint32_t bin = std::min(static_cast<uint32_t>(position), kLastBin - 1);
  const float angle = (position - static_cast<float>(bin)) * (std::numbers::pi_v<float> / 2);
  return {bin, elementary::cos(angle) * weight, elementary::sin(angle) * weight, weight};
}

void count_entry(level_histogram_s& histogram, const Entry& entry, float sign) {
  histogram.bins[entry.bin] += sign * entry.lower;
  histogram.bins[entry.bin + 1] += sign * entry.upper;
  histogram.total += sign * entry.weight;
}

}  // namespace

void volume_leveler_level_histogram_update(level_histogram_s& histogram, float period_step, float loudness,
                                           float weight) {
  // The first block of a period always replaces the previous winner; at equal weight the louder
  // block wins.
  if (histogram.period_is_new || weight > histogram.period_weight ||
      (weight == histogram.period_weight && loudness > histogram.period_loudness)) {
    histogram.period_loudness = loudness;
    histogram.period_weight = weight;
  }
  histogram.period_phase += period_step;
  histogram.period_is_new = histogram.period_phase >= kPeriod;
  if (!histogram.period_is_new) return;
  // The remainder carries over: steps of 0.2 close a period at 0.6, and the next one starts from
  // 0.1.
  histogram.period_phase -= kPeriod;

  Entry& entry = histogram.entries[histogram.oldest];
  // Until the ring is full this slot is all zeros, and taking it out changes nothing.
  count_entry(histogram, entry, -1);
  entry = entry_at(histogram.period_loudness, histogram.period_weight * kEntryScale);
  count_entry(histogram, entry, +1);
  histogram.oldest = (histogram.oldest + 1) % level_histogram_s::kCapacity;
  histogram.entry_count = std::min(histogram.entry_count + 1, level_histogram_s::kCapacity);
}

float volume_leveler_level_histogram_density(const level_histogram_s& histogram, float loudness) {
  // An empty histogram would otherwise divide by zero.
  if (histogram.total == 0) return 0;
  const Entry probe = entry_at(loudness, 1);
  return (probe.lower * histogram.bins[probe.bin] + probe.upper * histogram.bins[probe.bin + 1]) /
         histogram.total;
}

}  // namespace mivo
