/*
 * Takes a frame of hybrid bins back to limited samples. output_stage_process joins the upper bins
 * to the frame, applies the gain, recombines the split bands and runs the QMF synthesis over all
 * slots, then ends in output_stage_limit, which works through the same samples slot by slot. The
 * synthesis history and the limiter's state last from block to block, and each is cleared by its
 * own check when the channel count changes.
 */
#include "engine/core/output/output_stage.h"

#include <algorithm>

#include "engine/core/base/level_math.h"
#include "engine/core/filterbank/hybrid.h"
#include "engine/core/output/peak_limiter.h"
#include "engine/primitives/vector_ops.h"

namespace mivo {

struct output_stage_s {
  qmf_synthesis_state_s* synthesis;
  peak_limiter_s* limiter;  // its sub-block is one slot
  uint32_t block_length;
  // 0 until the first block, which tells a first start from a change of layout.
  uint32_t channels = 0;
  float limiter_level = 0;

  uint32_t bands() const { return block_qmf_bands(block_length); }
};

namespace {

// Where a full-scale input arrives with every setting neutral, and the scale that, times the limiter's 256,
// takes it back to just under full scale.
constexpr float kLimiterCeiling = 0.024938285f;
// Times 256 this is a gain of about 40.09, or 32 dB, and 0.024938285 * 40.09 gives the 0.99987 at
// which the output stops.
constexpr float kLimiterOutputScale = 0.15661621f;

// The three recombined bands go in front of the unsplit ones, so that all lie in a row.
constexpr uint32_t kFirstBandBin = kSplitBins - kSplitQmfBands;

struct Regions {
  output_stage_s* stage;
  void* synthesis;
  void* limiter;
};

// Serves both to measure, through carved_size, and to place, in output_stage_init, so the two
// cannot disagree. The braces make the three parts be carved in the order written.
Regions lay_out(Carver& carver, uint32_t block_length) {
  const uint32_t bands = block_qmf_bands(block_length);
  return {carver.create<output_stage_s>(),
          carver.take_bytes(qmf_synthesis_size(kMaxOutputChannels, kSlots, bands)),
          carver.take_bytes(peak_limiter_size(kMaxOutputChannels, nullptr, nullptr, bands))};
}

peak_limiter_s* start_limiter(void* memory, uint32_t sample_rate, uint32_t sub_block) {
  peak_limiter_s* limiter = peak_limiter_init(kMaxOutputChannels, sub_block, memory, nullptr);
  peak_limiter_enable_set(limiter, 1);
  // Block and sub-block are equal, so one run of the limiter covers one slot; output_stage_limit
  // relies on this.
  peak_limiter_block_length_set(limiter, sub_block);
  peak_limiter_rate_set(limiter, sample_rate);
  // Equal levels for before and after, so that the first sub-block does not fade between two
  // scales.
  peak_limiter_levels_set(limiter, kLimiterOutputScale, kLimiterOutputScale);
  peak_limiter_coefficient_set(limiter, kLimiterCeiling);
  return limiter;
}

void rejoin_upper_bins(mivo_vr_band_frame_s& frame) {
  const mivo_vr_band_buffer_s& upper = *frame.upper;
  for (uint32_t channel = 0; channel < upper.channels; ++channel) {
    // A bin takes two floats, hence the doubled offset. The main slots must have room for these
    // bins behind their own.
    for (uint32_t slot = 0; slot < upper.slots; ++slot)
      cvec_copy(frame.main.data[channel][slot] + 2 * kBins, upper.data[channel][slot], upper.bins);
  }
  frame.main.bins += upper.bins;
  frame.upper = nullptr;
}

void apply_gain(const mivo_vr_band_frame_s& frame, float gain) {
  for (uint32_t channel = 0; channel < frame.main.channels; ++channel) {
    if (!frame.is_silent(channel)) channel_scale(frame.main, channel, gain);
  }
}

// Reads the channel count from the stage, so that must be set beforehand.
void synthesise(const output_stage_s& stage, const filterbank_params_s& filterbank,
                const mivo_vr_band_buffer_s& buffer, mivo_vr_float_matrix_s& output, void* scratch) {
  float* samples[kSlots][kMaxOutputChannels];
  float* bands[kSlots][kMaxOutputChannels];
  float* const* samples_by_slot[kSlots];
  const float* const* bands_by_slot[kSlots];
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    for (uint32_t channel = 0; channel < stage.channels; ++channel) {
      float* bins = buffer.data[channel][slot];
      samples[slot][channel] = output.data[channel] + slot * stage.bands();
      bands[slot][channel] = bins + 2 * kFirstBandBin;
      // Writes the recombined bands over the last split bins of the same slot, right in front of
      // the unsplit bands. The frame's bins are spent after this.
      hybrid_synthesis(bands[slot][channel], bins);
    }
    samples_by_slot[slot] = samples[slot];
    bands_by_slot[slot] = bands[slot];
  }
  filterbank.synthesis(stage.synthesis, filterbank.prototype, filterbank.twiddles, scratch, stage.channels,
                       kSlots, stage.bands(), samples_by_slot, bands_by_slot);
  output.rows = stage.channels;
  output.columns = stage.block_length;
}

}  // namespace

size_t output_stage_size(uint32_t block_length) { return carved_size(lay_out, block_length); }

size_t output_stage_scratch_size(uint32_t block_length) {
  return qmf_synthesis_scratch_size(kMaxOutputChannels, kSlots, block_qmf_bands(block_length));
}

output_stage_s* output_stage_init(void* memory, uint32_t sample_rate, uint32_t block_length) {
  Carver carver(memory);
  const auto [stage, synthesis, limiter] = lay_out(carver, block_length);
  // Must be set before the two calls below, since bands() is derived from it.
  stage->block_length = block_length;
  stage->synthesis = qmf_synthesis_init(kMaxOutputChannels, kSlots, stage->bands(), synthesis);
  stage->limiter = start_limiter(limiter, sample_rate, stage->bands());
  return stage;
}

void output_stage_close(output_stage_s* stage) { qmf_synthesis_close(stage->synthesis); }

void output_stage_reset(output_stage_s* stage) {
  // Covers the full capacity and not just the channels in use, so that a channel which joins later
  // starts without history.
  for (uint32_t channel = 0; channel < kMaxOutputChannels; ++channel)
    qmf_synthesis_channel_reset(stage->synthesis, stage->bands(), channel);
}

void output_stage_restart(output_stage_s* stage) {
  output_stage_reset(stage);
  peak_limiter_reset(stage->limiter);
}

void output_stage_process(output_stage_s* stage, const filterbank_params_s* filterbank,
                          mivo_vr_band_frame_s* frame, mivo_vr_float_matrix_s* output, void* scratch,
                          float gain) {
  // Comes before the gain, so that the gain reaches the upper bins as well.
  if (frame->upper) rejoin_upper_bins(*frame);
  if (gain != 0) apply_gain(*frame, gain_from_level(gain));

  // In another layout the old tails would come out of the wrong speakers.
  const uint32_t channels = std::min(frame->main.channels, kMaxOutputChannels);
  // Going from 2 to 8 channels clears the history; going from 0 to 2, at the first block, has
  // nothing to clear.
  if (channels != stage->channels && stage->channels != 0) output_stage_reset(stage);
  stage->channels = channels;

  synthesise(*stage, *filterbank, frame->main, *output, scratch);
  output_stage_limit(stage, output);
}

void output_stage_limit(output_stage_s* stage, mivo_vr_float_matrix_s* output) {
  peak_limiter_s* limiter = stage->limiter;
  // The limiter keeps its own count, and its delay line still holds samples of the old layout, so
  // both change together.
  if (peak_limiter_channels_get(limiter) != stage->channels) {
    peak_limiter_channels_set(limiter, stage->channels);
    peak_limiter_reset(limiter);
  }

  // 1 stands for no reduction. Slot gains of 1, 0.5 and 0.8 report 0.5, even if the block ends
  // with less reduction.
  float deepest_gain = 1;
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    float* samples[kMaxOutputChannels];
    for (uint32_t channel = 0; channel < stage->channels; ++channel)
      samples[channel] = output->data[channel] + slot * stage->bands();
    peak_limiter_run(limiter, samples, samples, 1, 1);
    deepest_gain = std::min(deepest_gain, peak_limiter_gain_get(limiter));
  }
  stage->limiter_level = level_from_amplitude(deepest_gain);
}

float output_stage_limiter_level_get(const output_stage_s* stage) { return stage->limiter_level; }

}  // namespace mivo
