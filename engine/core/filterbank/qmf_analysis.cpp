// A slot's bands come from folding the last ten frames of samples, under the prototype, into N complex
// values, and transforming those.
#include "engine/core/filterbank/qmf_common.h"

namespace mivo {

// A channel's history is a ring of nine frames.
struct qmf_analysis_state_s : qmf::Bank {
  // The ring position, 0 to 8, that holds the oldest frame and that the next slot will overwrite.
  uint32_t* oldest_frames;  // per channel
};

namespace {

using qmf::kHistory;
using qmf::Turn;

// Wraps a ring position without a division. The largest index from the ring set-up is 8 + 8 = 16,
// the last entry.
constexpr uint32_t qmf_mod9_table[2 * kHistory - 1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7};

// The synthesis makes up for it.
constexpr float kInputGain = 0.5f;

// Passed as a template argument, so that its choices are settled at compile time and not in the
// inner loops.
struct Convention {
  bool newest_sample_first;  // also makes the even frames, not the odd ones, the real part of the fold
  Turn even_bands;
  Turn odd_bands;
};

constexpr Convention kLowDelay = {false, {}, {.conjugate = true}};
// For a spectrum value of 3 + 4j, an even band becomes -4 - 3j and an odd band -4 + 3j: the odd
// bands are j times the spectrum, and the even ones the conjugate of that.
constexpr Convention kSymmetric = {true, {.conjugate = true, .quarters = 3}, {.quarters = 1}};

// One channel under one set of tables.
struct Job {
  qmf_analysis_state_s* state;
  const float* prototype;
  const float* twiddles;
  uint32_t channel;
  uint32_t bands;
};

// Used for measuring as well as for building, so the order of the carvings is the same in both.
// The transform's size is fixed here, while later calls pass `bands` again for the strides and
// loops; the two have to agree.
qmf_analysis_state_s* lay_out(Carver& carver, uint32_t channels, uint32_t bands) {
  auto* state = carver.create<qmf_analysis_state_s>();
  auto* oldest_frames = carver.create<uint32_t>(channels);
  float* histories = qmf::carve_histories(carver, channels, bands);
  if (state) *state = {{ForwardTransform::scaled(bands), histories}, oldest_frames};
  return state;
}

// The weighted sum of every other frame, from `first`.
inline f32x4 alternate_frames(const f32x4* weights, const f32x4* frames, uint32_t first) {
  // Frames 0 and 1 are never negated, so the first term can start the sum as it is. The signs then
  // alternate: plus for frames 0, 4 and 8, minus for 2 and 6, and likewise plus for 1, 5 and 9,
  // minus for 3 and 7.
  f32x4 sum = weights[first] * frames[first];
#pragma GCC unroll 4
  for (uint32_t frame = first + 2; frame < kQmfFrames; frame += 2) {
    const f32x4 term = weights[frame] * frames[frame];
    sum = qmf::is_negated(frame) ? sum - term : sum + term;
  }
  return sum;
}

// Takes `Slots` frames of input into the ring and writes their folds, one after the other.
template <Convention kConvention, uint32_t Slots>
void fold(const Job& job, float* folds, const float* input) {
  const size_t bands = job.bands;
  const float *prototype = job.prototype, *twiddles = job.twiddles;
  uint32_t& oldest = job.state->oldest_frames[job.channel];
  float* ring[kHistory];
  // ring[0] is the oldest frame and ring[8] the newest, wherever they lie in memory. With the
  // oldest at position 7, the order is 7, 8, 0, 1 and so on up to 6.
  for (uint32_t frame = 0; frame < kHistory; ++frame)
    ring[frame] = job.state->history(job.bands, job.channel) + qmf_mod9_table[oldest + frame] * bands;
  // `oldest` is a reference into the state, so this already prepares the next call. It must come
  // after the loop above, which needs the old position.
  oldest = qmf_mod9_table[oldest + Slots];

  for (size_t n = 0; n < bands; n += kLanes) {
    f32x4 weights[kQmfFrames], frames[kHistory + Slots];
#pragma GCC unroll 10
    // The weights lie in blocks of 40 floats, one for every four positions, with the ten frames
    // side by side: position 4 of frame 2 is at 10 * 4 + 4 * 2 = 48.
    for (uint32_t frame = 0; frame < kQmfFrames; ++frame)
      weights[frame] = load4(prototype + kQmfFrames * n + kLanes * frame);
#pragma GCC unroll 9
    // All nine frames are read before the stores below overwrite the oldest ones at these same
    // positions.
    for (uint32_t frame = 0; frame < kHistory; ++frame) frames[frame] = load4(ring[frame] + n);
    const Complex4 twiddle = load_split(twiddles + 2 * n);

#pragma GCC unroll 4
    for (uint32_t slot = 0; slot < Slots; ++slot) {
      const float* samples = input + slot * bands;
      // Reversed, position 0 of a 64-band slot takes sample 63, and the first vector holds samples
      // 63, 62, 61 and 60.
      const f32x4 fresh = kConvention.newest_sample_first ? reverse4(load4(samples + bands - kLanes - n))
                                                          : load4(samples + n);
      frames[kHistory + slot] = fresh * kInputGain;
      // The new frame replaces the oldest one still in the ring. It is stored with the gain
      // already applied, so the history must not be scaled again.
      store4(ring[slot] + n, frames[kHistory + slot]);

      // Each slot sees a window of ten frames that starts one later than the window of the slot
      // before. Within a batch the newer slots therefore use the fresh frames of the earlier ones
      // straight from `frames`.
      const f32x4 even = alternate_frames(weights, frames + slot, 0);
      const f32x4 odd = alternate_frames(weights, frames + slot, 1);
      const Complex4 folded = kConvention.newest_sample_first ? Complex4{even, odd} : Complex4{odd, even};
      store_complex4(folds + 2 * (slot * bands + n), 0, folded * twiddle);
    }
  }
}

// The even bands run up the spectrum, the odd ones down from its end.
template <Convention kConvention>
void interleave_bands(float* out, const float* spectrum, size_t bands) {
  // `k` counts bands in the output but floats in the spectrum, where a complex value takes two.
  // Four bands thus use two values from each end.
  for (size_t k = 0; k < bands; k += kLanes) {
    const f32x4 even = qmf::turned_pair<kConvention.even_bands>(load4(spectrum + k));
    const f32x4 odd = qmf::turned_pair<kConvention.odd_bands>(load4(spectrum + 2 * bands - kLanes - k));
    // With 64 bands, the first pass fills bands 0, 1, 2 and 3 from spectrum values 0, 63, 1 and
    // 62. The odd pair is loaded in ascending order, so its upper half goes out first.
    store4(out + 2 * k, shuffle<0, 1, 6, 7>(even, odd));
    store4(out + 2 * k + kLanes, shuffle<2, 3, 4, 5>(even, odd));
  }
}

// Folds the whole batch before the first transform. The transform uses up each fold, and a single
// spectrum buffer is enough because its bands are written out before the next slot.
template <Convention kConvention, uint32_t Slots>
void analyse_batch(const Job& job, void* scratch, float* const* slot_out, const float* input) {
  Carver carver(scratch);
  const auto [folds, spectrum] = qmf::carve_scratch(carver, job.bands);
  fold<kConvention, Slots>(job, folds, input);
  for (uint32_t slot = 0; slot < Slots; ++slot) {
    job.state->transform(spectrum, folds + 2 * slot * job.bands);
    interleave_bands<kConvention>(slot_out[slot], spectrum, job.bands);
  }
}

// Full batches come first and the remainder goes slot by slot. The ring carries over between the
// calls, so the split into batches does not change which frames a slot sees.
template <Convention kConvention>
void analyse(const Job& job, void* scratch, uint32_t slots, float* const* slot_out, const float* input) {
  uint32_t slot = 0;
  for (; slot + qmf::kBatch <= slots; slot += qmf::kBatch)
    analyse_batch<kConvention, qmf::kBatch>(job, scratch, slot_out + slot, input + slot * job.bands);
  for (; slot < slots; ++slot)
    analyse_batch<kConvention, 1>(job, scratch, slot_out + slot, input + slot * job.bands);
}

// Slot by slot, as a channel's slots need not lie together.
template <Convention kConvention>
void analyse_channels(Job job, void* scratch, uint32_t channels, uint32_t slots, float* const* const* out,
                      const float* const* const* in) {
  // `job` is a copy, so counting in its channel field does not touch the caller's.
  for (job.channel = 0; job.channel < channels; ++job.channel) {
    // The address of a single output pointer serves as a slot_out array of length one.
    for (uint32_t slot = 0; slot < slots; ++slot)
      analyse_batch<kConvention, 1>(job, scratch, &out[slot][job.channel], in[slot][job.channel]);
  }
}

void rotate_bands(float* slot, const float* rotation, uint32_t bands) {
  for (uint32_t band = 0; band < bands; ++band) {
    // Bands k and N - 1 - k share a factor: with 64 bands, bands 0 and 63 use entry 0, and bands
    // 31 and 32 use entry 31, the last one read.
    const Complex factor = load_complex(rotation, std::min(band, bands - 1 - band));
    store_complex(slot, band, load_complex(slot, band) * -factor);
  }
}

}  // namespace

size_t qmf_analysis_size(uint32_t channels, uint32_t, uint32_t bands) {
  return carved_size(lay_out, channels, bands);
}

// One batch of one channel is the most that is in work at a time, so neither the channels nor the
// slots count.
size_t qmf_analysis_scratch_size(uint32_t, uint32_t, uint32_t bands) {
  return carved_size(qmf::carve_scratch, bands);
}

qmf_analysis_state_s* qmf_analysis_init(uint32_t channels, uint32_t, uint32_t bands, void* memory) {
  Carver carver(memory);
  return lay_out(carver, channels, bands);
}

// Zeroes the nine frames and restarts the ring. `bands` must be the count given at init, since it
// sets where the channel's history begins.
void qmf_analysis_channel_reset(qmf_analysis_state_s* state, uint32_t bands, uint32_t channel) {
  state->clear(bands, channel);
  state->oldest_frames[channel] = 0;
}

// The channels have separate rings, and each call moves on only the ring of its own channel, by
// `slots` frames.
void qmf_analysis_block(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                        void* scratch, uint32_t channel, uint32_t slots, uint32_t bands,
                        float* const* slot_out, const float* input) {
  analyse<kLowDelay>({state, prototype, twiddles, channel, bands}, scratch, slots, slot_out, input);
}

void qmf_analysis_block_initial(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                                void* scratch, uint32_t channel, uint32_t slots, uint32_t bands,
                                float* const* slot_out, const float* input) {
  analyse<kSymmetric>({state, prototype, twiddles, channel, bands}, scratch, slots, slot_out, input);
}

void qmf_analysis_block_multi(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                              void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                              float* const* const* out, const float* const* const* in) {
  analyse_channels<kLowDelay>({state, prototype, twiddles, 0, bands}, scratch, channels, slots, out, in);
}

void qmf_analysis_block_initial_multi(qmf_analysis_state_s* state, const float* prototype,
                                      const float* twiddles, void* scratch, uint32_t channels, uint32_t slots,
                                      uint32_t bands, float* const* const* out,
                                      const float* const* const* in) {
  analyse_channels<kSymmetric>({state, prototype, twiddles, 0, bands}, scratch, channels, slots, out, in);
}

void qmf_analysis_block_rotated(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                                const float* rotation, void* scratch, uint32_t channels, uint32_t slots,
                                uint32_t bands, float* const* const* out, const float* const* const* in) {
  // The rotation runs in place on the finished bands, so the history holds nothing of it and
  // `rotation` may differ from call to call.
  qmf_analysis_block_initial_multi(state, prototype, twiddles, scratch, channels, slots, bands, out, in);
  for (uint32_t slot = 0; slot < slots; ++slot) {
    for (uint32_t channel = 0; channel < channels; ++channel)
      rotate_bands(out[slot][channel], rotation, bands);
  }
}

// Takes the slot into the history just as a full analysis does, so the same slot must not go
// through a block function as well. The transform and the ordering of the bands are left to the
// caller.
void qmf_analysis_fold(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                       uint32_t channel, uint32_t bands, float* z, const float* input) {
  fold<kLowDelay, 1>({state, prototype, twiddles, channel, bands}, z, input);
}

void qmf_analysis_fold_initial(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                               uint32_t channel, uint32_t bands, float* z, const float* input) {
  fold<kSymmetric, 1>({state, prototype, twiddles, channel, bands}, z, input);
}

}  // namespace mivo
