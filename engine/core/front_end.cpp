/*
 * Turns samples into hybrid bins in two steps: QMF analysis of a whole block, then a split, slot
 * by slot, that divides the lowest bands further and delays the others to match. For each block
 * the channels are analysed and their slots split, and then front_end_advance is called once. What
 * lasts between blocks lies in the QMF state, the hybrid state and the ring.
 */
#include "engine/core/front_end.h"

#include <algorithm>

#include "engine/primitives/vector_ops.h"

namespace mivo {

front_end_s filterbanks_init(Carver& carver, uint32_t channels, const mivo_vr_rate_config_s& rate) {
  // Either set of filters may come into force.
  const hybrid_config_s* low_delay = rate.low_delay.hybrid;
  // Without a symmetric split, the low-delay one alone decides the sizes. Otherwise the larger of
  // each number counts, so a change of filters needs no new memory: with delays of 10 and 6 the
  // ring gets 10 rows, of which the second set uses the first 6.
  const hybrid_config_s* symmetric = rate.symmetric.hybrid ? rate.symmetric.hybrid : low_delay;
  const uint32_t ring_length = std::max(low_delay->delay, symmetric->delay);
  const uint32_t taps = std::max(low_delay->taps, symmetric->taps);
  const uint32_t bands = block_qmf_bands(rate.block_length);

  front_end_s front_end = {
      .filterbank = rate.symmetric,
      .qmf = carver.module(qmf_analysis_size(channels, kSlots, bands),
                           [&](void* memory) { return qmf_analysis_init(channels, kSlots, bands, memory); }),
      .hybrid = carver.module(hybrid_size(channels, taps),
                              [&](void* memory) { return hybrid_init(memory, channels, taps); }),
      .ring = band_buffer_carve(carver, channels, ring_length, bands),
      .ring_position = 0,
  };
  // While the carver only counts, no memory lies behind the pointers, so there is nothing that may
  // be cleared.
  if (!carver.is_counting()) filterbanks_reset(&front_end);
  return front_end;
}

void filterbanks_close(front_end_s* front_end) {
  hybrid_close(front_end->hybrid);
  qmf_analysis_close(front_end->qmf);
}

void filterbanks_reset(front_end_s* front_end) {
  for (uint32_t channel = 0; channel < front_end->ring.channels; ++channel)
    filterbanks_channel_reset(front_end, channel);
  front_end->ring_position = 0;
}

void filterbanks_channel_reset(front_end_s* front_end, uint32_t channel) {
  front_end_analysis_reset(front_end, channel);
  front_end_split_reset(front_end, channel);
}

void front_end_analysis_reset(front_end_s* front_end, uint32_t channel) {
  qmf_analysis_channel_reset(front_end->qmf, front_end->ring.bins, channel);
}

void front_end_split_reset(front_end_s* front_end, uint32_t channel) {
  hybrid_channel_reset(front_end->hybrid, channel);
  channel_zero(front_end->ring, channel);
}

// Room for one channel is enough, because front_end_analyse takes them one at a time.
size_t front_end_scratch_size(uint32_t block_length) {
  return qmf_analysis_scratch_size(1, kSlots, block_qmf_bands(block_length));
}

void front_end_analyse(front_end_s* front_end, uint32_t channel, const float* samples,
                       mivo_vr_band_buffer_s* qmf, void* scratch) {
  const filterbank_params_s& filterbank = front_end->filterbank;
  filterbank.analysis(front_end->qmf, filterbank.prototype, filterbank.twiddles, scratch, channel, kSlots,
                      qmf->bins, qmf->data[channel], samples);
}

void front_end_split(front_end_s* front_end, uint32_t channel, uint32_t slot, const float* bands, float gain,
                     float* bins) {
  const hybrid_config_s* config = front_end->filterbank.hybrid;
  const uint32_t band_count = front_end->ring.bins;
  // This row was last written `delay` slots ago. With a delay of 6, position 4 and slot 3 give row
  // 7 % 6 = 1.
  float* held = front_end->ring.data[channel][(front_end->ring_position + slot) % config->delay];
  // The delayed bands must leave the row before the new slot overwrites it. They had their gain
  // when they went in, so they are copied as they are.
  cvec_copy(bins + 2 * kSplitBins, held + 2 * kSplitQmfBands, band_count - kSplitQmfBands);
  cvec_scale_copy(held, bands, band_count, gain);
  hybrid_analysis(front_end->hybrid, config, channel, bins, held);
}

void front_end_advance(front_end_s* front_end, uint32_t slots) {
  front_end->ring_position = (front_end->ring_position + slots) % front_end->filterbank.hybrid->delay;
}

}  // namespace mivo
