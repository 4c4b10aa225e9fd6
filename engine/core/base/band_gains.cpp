/*
 * Measures the level of each band and channel group, and later turns the gains gathered for them
 * back into changes to the samples. Analysis comes first and clears the gains; other modules may
 * then add to them; applying links the groups under a common ceiling, converts to linear gains,
 * spreads these over the bins and multiplies. Levels and gains share a logarithmic scale, so cuts
 * and offsets are plain additions. Linking overwrites the gains, so they can be linked only once
 * per analysis.
 */
#include "engine/core/base/band_gains.h"

#include <algorithm>
#include <cmath>

#include "engine/core/base/level_math.h"
#include "engine/primitives/elementary.h"
#include "engine/primitives/simd.h"

namespace mivo {
namespace {

constexpr float kHighestBandLevel = level_from_db(30);

// The channels of a buffer that may accompany the main one.
uint32_t extension_channels(const mivo_vr_band_buffer_s* extension) {
  // Without an extension the count is 0, so a test of `channel` against it also guards the
  // pointer.
  return extension ? std::min(extension->channels, 2u) : 0;
}

// Reads group 0 unconditionally, so callers must have at least one group.
float loudest_level(const float* const* levels, uint32_t groups, uint32_t band) {
  float loudest = levels[0][band];
  for (uint32_t group = 1; group < groups; ++group) loudest = std::max(loudest, levels[group][band]);
  return loudest;
}

// The excess is that of the loudest group, so all groups drop by the same amount and keep their
// balance. With a ceiling of -10, a loudest level of -4 and a gain of 2, the result is -4.
float cut_to_ceiling(float gain, float loudest, float ceiling) {
  return loudest > ceiling ? clamp_level(gain + (ceiling - loudest)) : gain;
}

}  // namespace

void band_power_sum(const float* const* slots, uint32_t slot_count, const uint32_t* band_ends, uint32_t bands,
                    float* out) {
  uint32_t start = 0;
  // A band runs from the end of the one before it up to, but not including, its own end; an empty
  // band gives a power of 0.
  for (uint32_t band = 0; band < bands; start = band_ends[band++]) {
    // Real and imaginary squares add up in separate lanes, in double precision, and meet only when
    // the band is stored.
    f64x2 sum{};
    for (uint32_t bin = start; bin < band_ends[band]; ++bin) {
      // A sum of its own per bin keeps the additions from waiting for one another.
      f64x2 bin_sum{};
      for (uint32_t slot = 0; slot < slot_count; ++slot) {
        const f64x2 value = load2_wide(slots[slot] + 2 * bin);
        bin_sum += value * value;
      }
      sum += bin_sum;
    }
    out[band] = static_cast<float>(sum[0] + sum[1]);
  }
}

void band_level_compute(const float* const* slots, uint32_t slot_count, const uint32_t* band_ends,
                        uint32_t bands, float* out) {
  band_power_sum(slots, slot_count, band_ends, bands, out);
  std::transform(out, out + bands, out, level_from_power);
}

void band_analysis(const mivo_vr_band_buffer_s* buffer, const mivo_vr_band_buffer_s* extension,
                   const uint32_t* band_ends, const uint32_t* group_map, mivo_vr_band_levels_s* levels,
                   mivo_vr_band_gains_s* gains, float level, float offset) {
  for (uint32_t group = 0; group < levels->rows; ++group) {
    // Room for every bed channel plus the two that an extension can add. A group without channels
    // leaves the list empty, and its power is 0.
    const float* slots[(kMaxBedChannels + 2) * kSlots];
    const float** end = slots;
    for (uint32_t channel = 0; channel < buffer->channels; ++channel) {
      if (group_map[channel] != group) continue;
      end = std::copy_n(buffer->data[channel], buffer->slots, end);
      if (channel < extension_channels(extension))
        end = std::copy_n(extension->data[channel], extension->slots, end);
    }

    float* row = levels->data[group];
    band_level_compute(slots, static_cast<uint32_t>(end - slots), band_ends, levels->columns, row);
    for (uint32_t band = 0; band < levels->columns; ++band) {
      // Clamping after the subtraction keeps the stored level in range whatever the offsets are.
      row[band] = std::clamp(row[band] - (level + offset), kSilentLevel, kHighestBandLevel);
    }
    // Columns beyond those in use read as silent, with a gain of 0, rather than as leftovers of an
    // earlier layout.
    std::fill(row + levels->columns, row + levels->max_columns, kSilentLevel);
    std::fill_n(gains->data[group], levels->max_columns, 0.0f);
  }
}

void band_gain_link(const float* const* levels, float* const* gains, uint32_t groups, uint32_t bands,
                    float ceiling, float gain) {
  if (groups == 0) return;
  for (uint32_t band = 0; band < bands; ++band) {
    const float loudest = loudest_level(levels, groups, band);
    for (uint32_t group = 0; group < groups; ++group)
      gains[group][band] = cut_to_ceiling(gains[group][band], loudest, ceiling) + gain;
  }
}

void levels_to_gains(const mivo_vr_band_levels_s* levels, const mivo_vr_band_gains_s* gains, float* out,
                     float ceiling, float gain) {
  if (levels->rows == 0) return;
  // Must run before band_gain_apply on the same gains: that writes the linked values back, and the
  // cut and `gain` would then count twice. At least one column is needed.
  const uint32_t band = levels->columns - 1;
  const float loudest = loudest_level(levels->data, levels->rows, band);
  for (uint32_t group = 0; group < levels->rows; ++group)
    out[group] = gain_from_level(cut_to_ceiling(gains->data[group][band], loudest, ceiling) + gain);
}

void band_gain_apply(const mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains,
                     const uint32_t* group_map, const uint32_t* band_ends, mivo_vr_band_buffer_s* buffer,
                     mivo_vr_band_buffer_s* extension, float gain, float ceiling) {
  const uint32_t bands = levels->columns;
  band_gain_link(levels->data, gains->data, levels->rows, bands, ceiling, gain);

  for (uint32_t group = 0; group < levels->rows; ++group) {
    PerBand<float> linear;
    band_gain_curve(bands, gains->data[group], linear.data());

    PerBin<float> bin_gains;
    bin_gains_from_bands(linear.data(), band_ends, bands, bin_gains);

    for (uint32_t channel = 0; channel < buffer->channels; ++channel) {
      if (group_map[channel] != group) continue;
      band_gain_bins_apply(buffer->data[channel], bin_gains.data(), buffer->bins);
      if (channel < extension_channels(extension)) {
        band_gain_bins_apply(extension->data[channel], bin_gains.data(), buffer->bins);
      }
    }
  }
}

void bin_gains_from_bands(const float* band_gains, const uint32_t* band_ends, uint32_t bands,
                          PerBin<float>& bin_gains) {
  uint32_t bin = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    // Running the last band on to the full stride gives a defined gain to the spare bin that
    // pairwise processing reads: with 77 bins, the last pair is bins 76 and 77.
    const uint32_t end = band + 1 < bands ? band_ends[band] : kBinStride;
    for (; bin < end; ++bin) bin_gains[bin] = band_gains[band];
  }
}

void band_gain_bins_apply(float* const* slots, const float* bin_gains, uint32_t bins) {
  for (uint32_t bin = 0; bin < bins; bin += 2) {
    // One vector holds two complex bins, so each gain appears twice, for the real and the
    // imaginary part.
    const f32x4 gain = {bin_gains[bin], bin_gains[bin], bin_gains[bin + 1], bin_gains[bin + 1]};
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
      float* pair = slots[slot] + 2 * bin;
      store4(pair, clamp4(load4(pair) * gain, -1, 1));
    }
  }
}

int band_gain_curve(uint32_t bands, float* gains, float* out) {
  // A gain of 0 becomes a factor of 1, so the unused bands turn neutral. `gains` and `out` both
  // need room for kMaxBands values, as the conversion covers them all.
  std::fill(gains + std::min(bands, kMaxBands), gains + kMaxBands, 0.0f);
  exp2_scaled_vector4(out, gains, kMaxBands, kOctavesPerLevel);
  return 0;
}

void frame_gain_apply(mivo_vr_band_buffer_s* buffer, float gain) {
  for (uint32_t channel = 0; channel < buffer->channels; ++channel) channel_scale(*buffer, channel, gain);
}

void frame_trim_gain(mivo_vr_band_buffer_s* buffer, int32_t trim) {
  // Half the trim is the gain in dB: -12 means -6 dB, a factor of about 0.5. A trim of 0 leaves
  // the samples untouched.
  if (trim != 0) frame_gain_apply(buffer, elementary::pow(10.0f, static_cast<float>(trim) * 0.05f * 0.5f));
}

void pair_matrix_apply(float* a, float* b, uint32_t bins, float m00, float m01, float m10, float m11) {
  uint32_t k = 0;
  // The matrix is real, so real and imaginary parts can be treated alike and `k` counts floats.
  // For 77 bins the vectors cover 152 of 154 floats, and the loop below does the last two without
  // touching spare bins.
  for (; k + kLanes <= 2 * bins; k += kLanes) {
    // Both inputs are read before either is stored, since the results replace them.
    const f32x4 x = load4(a + k), y = load4(b + k);
    store4(a + k, x * m00 + y * m01);
    store4(b + k, x * m10 + y * m11);
  }
  for (; k < 2 * bins; ++k) {
    const float x = a[k], y = b[k];
    a[k] = x * m00 + y * m01;
    b[k] = x * m10 + y * m11;
  }
}

void frame_pair_rotate(mivo_vr_band_buffer_s* buffer) {
  // A shade under sqrt(1/2): there and back loses 0.003 dB.
  constexpr float kRotation = 0.70700073f;
  // The matrix is symmetric and, up to a small loss, its own inverse, which is why one function
  // serves both directions: (1, 0) becomes (0.707, 0.707), and a second turn gives (0.9997, 0).
  for (uint32_t slot = 0; slot < buffer->slots; ++slot) {
    pair_matrix_apply(buffer->data[kLeft][slot], buffer->data[kRight][slot], buffer->bins, kRotation,
                      kRotation, kRotation, -kRotation);
  }
}

}  // namespace mivo
