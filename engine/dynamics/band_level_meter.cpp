/*
 * Turns the band levels of each block into readings for a display, one instant and one smoothed
 * per band, and groups them into custom bands on request. The process function publishes the
 * values and the getters read them back one by one, so a reader may see bands from two different
 * blocks. Custom bands have to be set before their levels are asked for.
 */
#include "engine/dynamics/band_level_meter.h"

#include <algorithm>

#include "engine/core/base/geometry.h"
#include "engine/core/base/level_math.h"
#include "engine/core/base/memory.h"
#include "engine/core/base/param.h"

namespace mivo {
namespace {

constexpr int32_t kLowestReading = db16_from_db(-12);
constexpr int32_t kHighestReading = db16_from_db(36);

// One set per base rate, since the smoother advances once per block and the length of a block in
// time depends on that rate.
constexpr PerBaseRate<level_smoother_s> kBallistics = {{
    {-0.0753011107f, -0.00370498467f, 0.331646681f, 0.0539012142f},
    {-0.0855154395f, -0.0026884242f, 0.293475121f, 0.0394016467f},
    {-0.0882386044f, -0.0024699897f, 0.28316763f, 0.0362576507f},
}};

int32_t reading_from_level(float level) {
  return std::clamp(db16_from_level(level), kLowestReading, kHighestReading);
}

}  // namespace

struct band_level_meter_s {
  // The processing bands of one custom band; never empty.
  struct Range {
    uint32_t first;
    uint32_t end;
  };

  const level_smoother_s* ballistics;
  PerBand<Published<int32_t>> instant;   // db16
  PerBand<Published<int32_t>> smoothed;  // db16
  PerBand<Published<float>> levels;      // level130, not limited to the display's range

  uint32_t nyquist_hz;
  uint32_t custom_count;
  // Kept to recognise a call that changes nothing.
  PerBand<uint32_t> custom_edges;
  PerBand<Range> custom_ranges;
};

size_t band_level_meter_size() { return placed_size<band_level_meter_s>(); }

band_level_meter_s* band_level_meter_init(void* memory, uint32_t base_rate) {
  auto* meter = place<band_level_meter_s>(memory);
  meter->ballistics = &kBallistics[base_rate_index(base_rate)];
  meter->nyquist_hz = base_rate / 2;
  // The smoother takes the last level as its input, so it needs a defined start.
  for (auto& level : meter->levels) level.set(kSilentLevel);
  return meter;
}

void band_level_meter_process(band_level_meter_s* meter, uint32_t bands, const int32_t* display,
                              const float* levels) {
  for (uint32_t band = 0; band < bands; ++band) {
    // The published level is also the smoother's memory. It is stored without the display's
    // limits, so that they do not distort the smoothing of later blocks.
    const float level = level_smoother(*meter->ballistics, meter->levels[band].get(), levels[band]);
    meter->levels[band].set(level);
    meter->smoothed[band].set(reading_from_level(level));
    meter->instant[band].set(std::clamp(display[band], kLowestReading, kHighestReading));
  }
}

void band_level_meter_channel_sum(const float* const* channel_levels, float* out, uint32_t bands,
                                  uint32_t channels) {
  for (uint32_t band = 0; band < bands; ++band) {
    float sum = kSilentLevel;
    for (uint32_t channel = 0; channel < channels; ++channel)
      sum = level_soft_max(sum, channel_levels[channel][band]);
    // Adds to what `out` already holds, so the caller has to fill it first.
    out[band] += sum;
  }
}

void band_level_meter_instant_get(const band_level_meter_s* meter, int32_t* out, uint32_t bands) {
  for (uint32_t band = 0; band < bands; ++band) out[band] = meter->instant[band].get();
}

void band_level_meter_smoothed_get(const band_level_meter_s* meter, int32_t* out, uint32_t bands) {
  for (uint32_t band = 0; band < bands; ++band) out[band] = meter->smoothed[band].get();
}

// Each custom band takes the processing bands whose centres lie below its upper boundary and were
// not taken before. The frequencies must ascend, and `bands` must be at least 1.
void band_level_meter_custom_bands_set(band_level_meter_s* meter, const uint32_t* band_centres,
                                       uint32_t bands, uint32_t count, const uint32_t* edges) {
  if (count == meter->custom_count && std::equal(edges, edges + count, meter->custom_edges.begin())) return;
  meter->custom_count = count;
  std::copy_n(edges, count, meter->custom_edges.begin());

  uint32_t band = 0;
  int64_t boundary_hz = 0;
  for (uint32_t custom = 0; custom < count; ++custom) {
    // Halfway to the next custom band, but no further above this one than it reaches below.
    const int64_t hz = edges[custom];
    const int64_t next_hz = custom + 1 < count ? edges[custom + 1] : meter->nyquist_hz;
    // With 100 and 1000 Hz at a Nyquist of 24000 Hz, the first boundary is min(550, 200) = 200 Hz
    // and the second min(12500, 1800) = 1800 Hz.
    boundary_hz = std::min((hz + next_hz) / 2, 2 * hz - boundary_hz);

    // A custom band that holds no centre borrows the next processing band, or the last.
    const uint32_t first = std::min(band, bands - 1);
    while (band < bands && band_centres[band] < boundary_hz) ++band;
    // A borrowed band does not advance `band`, so the next custom band can still take it.
    meter->custom_ranges[custom] = {first, std::max(band, first + 1)};
  }
}

// The instant reading is the mean of the bands' limited readings, while the smoothed one combines
// the unlimited levels and is limited only at the end.
void band_level_meter_custom_levels(const band_level_meter_s* meter, int32_t* smoothed, int32_t* instant) {
  for (uint32_t custom = 0; custom < meter->custom_count; ++custom) {
    const auto [first, end] = meter->custom_ranges[custom];
    int32_t instant_sum = 0;
    float level = kSilentLevel;
    for (uint32_t band = first; band < end; ++band) {
      instant_sum += meter->instant[band].get();
      level = level_soft_max(level, meter->levels[band].get());
    }
    // The range is never empty, so this cannot divide by 0. The cast keeps the division signed,
    // which a negative sum needs.
    instant[custom] = instant_sum / static_cast<int32_t>(end - first);
    smoothed[custom] = reading_from_level(level);
  }
}

}  // namespace mivo
