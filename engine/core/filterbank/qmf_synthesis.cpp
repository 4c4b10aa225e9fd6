// A slot's bands are transformed into N complex values, which the prototype spreads over this slot and the
// nine after it: the real parts over the even lags, the imaginary parts over the odd ones.
#include "engine/core/filterbank/qmf_common.h"

namespace mivo {

// A channel's history holds, per four positions, what has been summed so far for each of the next nine slots.
struct qmf_synthesis_state_s : qmf::Bank {};

namespace {

using qmf::kHistory;
using qmf::Turn;

// Makes up for the analysis.
constexpr float kOutputGain = 2;

// The defaults feed the transform the conjugate of the low-delay analysis spectrum, in both the
// even and the odd bands. A forward transform of a conjugate is the conjugate of the inverse
// transform, which is why no backward kernel is needed.
struct Convention {
  Turn even_bands = {.conjugate = true};
  Turn odd_bands = {};
  Turn modulation = {};
  bool mirrored_weights = false;    // position n takes the weights of position N - 1 - n
  bool oldest_frame_first = false;  // lag 0 takes the prototype's oldest frame, not its newest
  bool mirrored_output = false;
};

// The turn comes after the transform and the twiddles. Two quarters negate the value and so the
// output; one quarter makes the old imaginary part, negated, the new real part, which moves it to
// the even lags.
constexpr Convention low_delay(uint32_t quarters) {
  return {.modulation = {.quarters = quarters}, .mirrored_weights = true};
}

// The quarter turn on every band and the three after the transform make one full turn, as the
// transform is linear. A change to one of them calls for a change to the other.
constexpr Convention kSymmetric = {.even_bands = {.conjugate = true, .quarters = 1},
                                   .odd_bands = {.quarters = 1},
                                   .modulation = {.quarters = 3}};
constexpr Convention kReversed = {.modulation = {.quarters = 1}, .oldest_frame_first = true};
// Here the spectrum is j times the conjugate of the one that the defaults would build.
constexpr Convention kConjugateReversed = {.even_bands = {.quarters = 1},
                                           .odd_bands = {.conjugate = true, .quarters = 1},
                                           .modulation = {.conjugate = true},
                                           .oldest_frame_first = true,
                                           .mirrored_output = true};

struct Job {
  qmf_synthesis_state_s* state;
  const float* prototype;
  const float* twiddles;
  void* scratch;
  uint32_t channels;
  uint32_t slots;
  uint32_t bands;
  float* const* const* out;
  const float* const* const* in;
};

// The analysis uses the scaled kernels and the synthesis the unscaled ones. The gain of the round
// trip depends on this pairing as well as on the two gain constants.
qmf_synthesis_state_s* lay_out(Carver& carver, uint32_t channels, uint32_t bands) {
  auto* state = carver.create<qmf_synthesis_state_s>();
  float* histories = qmf::carve_histories(carver, channels, bands);
  if (state) *state = {{ForwardTransform::unscaled(bands), histories}};
  return state;
}

// The even bands run up the spectrum, the odd ones down from its end.
template <Convention kConvention>
void separate_bands(float* spectrum, const float* in, size_t bands) {
  for (size_t k = 0; k < bands; k += kLanes) {
    // `low` holds bands k and k + 1, `high` bands k + 2 and k + 3. With 64 bands, the first pass
    // puts bands 0 and 2 into spectrum values 0 and 1, and bands 3 and 1 into values 62 and 63,
    // the reverse of the interleaving in the analysis.
    const f32x4 low = load4(in + 2 * k), high = load4(in + 2 * k + kLanes);
    store4(spectrum + k, qmf::turned_pair<kConvention.even_bands>(shuffle<0, 1, 4, 5>(low, high)));
    store4(spectrum + 2 * bands - kLanes - k,
           qmf::turned_pair<kConvention.odd_bands>(shuffle<6, 7, 2, 3>(low, high)));
  }
}

// The weights of positions n to n + 3 at one lag.
template <Convention kConvention>
f32x4 weights_at(const float* prototype, size_t bands, size_t n, uint32_t lag) {
  // With the low-delay setting and 64 bands, output sample t = 64 * lag + n takes the weight of
  // frame 9 - lag at position 63 - n. That is the weight which the low-delay analysis gives to a
  // sample of age t, so both sides apply the same response.
  const float* frame = prototype + kLanes * (kConvention.oldest_frame_first ? lag : kHistory - lag);
  return kConvention.mirrored_weights ? reverse4(load4(frame + kQmfFrames * (bands - kLanes - n)))
                                      : load4(frame + kQmfFrames * n);
}

// Adds a slot's share to the pending sums, moves them on, and returns the one that is complete.
inline f32x4 spread(f32x4* sums, const f32x4* weights, Complex4 value) {
  // The sum for the present slot has had its shares from the nine slots before, and lag 0 is the
  // last one it waits for.
  const f32x4 complete = sums[0] + weights[0] * value.re;
#pragma GCC unroll 8
  // The lags must run upwards: each step reads sums[lag] and writes sums[lag - 1], which the step
  // before has already read. Lags 2, 3, 6 and 7 are subtracted.
  for (uint32_t lag = 1; lag < kHistory; ++lag) {
    const f32x4 term = weights[lag] * (lag % 2 == 0 ? value.re : value.im);
    sums[lag - 1] = qmf::is_negated(lag) ? sums[lag] - term : sums[lag] + term;
  }
  // No earlier slot reaches nine slots ahead, so this sum starts afresh. Lag 9 is odd and not
  // negated, hence the plain imaginary part.
  sums[kHistory - 1] = weights[kHistory] * value.im;
  return complete;
}

// First transforms all slots of the batch, then goes through the positions four at a time and
// takes all slots at each. The weights and pending sums are thus loaded once for the whole batch.
template <Convention kConvention, uint32_t Slots>
void synthesise_batch(const Job& job, uint32_t channel, uint32_t first_slot) {
  const size_t bands = job.bands;
  const float *prototype = job.prototype, *twiddles = job.twiddles;
  Carver carver(job.scratch);
  const qmf::Scratch scratch = qmf::carve_scratch(carver, job.bands);
  float* out[Slots];
  for (uint32_t slot = 0; slot < Slots; ++slot) {
    // The transform uses up its input, so `spare` is filled anew for each slot, while the results
    // of the batch stay side by side until the second loop.
    separate_bands<kConvention>(scratch.spare, job.in[first_slot + slot][channel], bands);
    job.state->transform(scratch.batch + 2 * slot * bands, scratch.spare);
    out[slot] = job.out[first_slot + slot][channel];
  }

  // The nine sums of four positions lie together, 36 floats in all, and the pointer advances by
  // that much with every step. This differs from the analysis, whose history keeps whole frames
  // together.
  float* history = job.state->history(job.bands, channel);
  for (size_t n = 0; n < bands; n += kLanes, history += kHistory * kLanes) {
    f32x4 weights[kQmfFrames], sums[kHistory];
#pragma GCC unroll 10
    for (uint32_t lag = 0; lag < kQmfFrames; ++lag)
      weights[lag] = weights_at<kConvention>(prototype, bands, n, lag);
#pragma GCC unroll 9
    for (uint32_t lag = 0; lag < kHistory; ++lag) sums[lag] = load4(history + kLanes * lag);
    const Complex4 twiddle = load_split(twiddles + 2 * n);

#pragma GCC unroll 4
    // The slots must be taken in order of time, because each one completes a sum and moves the
    // others on for the next.
    for (uint32_t slot = 0; slot < Slots; ++slot) {
      const Complex4 value = load_complex4(scratch.batch + 2 * (slot * bands + n), 0) * twiddle;
      // The gain applies to the finished samples only. The pending sums stay without it, so that
      // no share is scaled twice.
      const f32x4 samples = spread(sums, weights, qmf::turned<kConvention.modulation>(value)) * kOutputGain;
      if (kConvention.mirrored_output) {
        // Position n goes to N - 1 - n: the first vector, reversed, fills the last four samples of
        // the slot.
        store4(out[slot] + bands - kLanes - n, reverse4(samples));
      } else {
        store4(out[slot] + n, samples);
      }
    }
#pragma GCC unroll 9
    // After the last slot, sums[0] is what the next call's first slot will complete. The sums
    // really move here, so no ring position has to be kept.
    for (uint32_t lag = 0; lag < kHistory; ++lag) store4(history + kLanes * lag, sums[lag]);
  }
}

// Works through one channel at a time, so the channels can share the scratch memory. Slots beyond
// the last full batch go singly, and the pending sums in the history link the calls.
template <Convention kConvention>
void synthesise(const Job& job) {
  for (uint32_t channel = 0; channel < job.channels; ++channel) {
    uint32_t slot = 0;
    for (; slot + qmf::kBatch <= job.slots; slot += qmf::kBatch)
      synthesise_batch<kConvention, qmf::kBatch>(job, channel, slot);
    for (; slot < job.slots; ++slot) synthesise_batch<kConvention, 1>(job, channel, slot);
  }
}

}  // namespace

// The slot count is ignored because the history reaches nine slots ahead however many slots a call
// brings.
size_t qmf_synthesis_size(uint32_t channels, uint32_t, uint32_t bands) {
  return carved_size(lay_out, channels, bands);
}

size_t qmf_synthesis_scratch_size(uint32_t, uint32_t, uint32_t bands) {
  return carved_size(qmf::carve_scratch, bands);
}

qmf_synthesis_state_s* qmf_synthesis_init(uint32_t channels, uint32_t, uint32_t bands, void* memory) {
  Carver carver(memory);
  return lay_out(carver, channels, bands);
}

// Drops the pending sums, so the tail of earlier slots is cut off and the next slot starts from
// silence. `bands` must match the count given at init.
void qmf_synthesis_channel_reset(qmf_synthesis_state_s* state, uint32_t bands, uint32_t channel) {
  state->clear(bands, channel);
}

// Unlike the single-channel analysis call, this one advances the channels 0 to channels - 1
// together, by the same number of slots.
void qmf_synthesis_block(qmf_synthesis_state_s* state, const float* prototype, const float* twiddles,
                         void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                         float* const* const* out, const float* const* const* in) {
  synthesise<low_delay(0)>({state, prototype, twiddles, scratch, channels, slots, bands, out, in});
}

void qmf_synthesis_block_initial(qmf_synthesis_state_s* state, const float* prototype, const float* twiddles,
                                 void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                                 float* const* const* out, const float* const* const* in) {
  synthesise<kSymmetric>({state, prototype, twiddles, scratch, channels, slots, bands, out, in});
}

void qmf_synthesis_block_rot90(qmf_synthesis_state_s* state, const float* prototype, const float* twiddles,
                               void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                               float* const* const* out, const float* const* const* in) {
  synthesise<low_delay(1)>({state, prototype, twiddles, scratch, channels, slots, bands, out, in});
}

// Apart from the sign, this gives the output of qmf_synthesis_block, provided that the history was
// built up by this same function. A history holds sums that are already turned, so changing
// between the variants mixes phases for nine slots.
void qmf_synthesis_block_rot180(qmf_synthesis_state_s* state, const float* prototype, const float* twiddles,
                                void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                                float* const* const* out, const float* const* const* in) {
  synthesise<low_delay(2)>({state, prototype, twiddles, scratch, channels, slots, bands, out, in});
}

void qmf_synthesis_block_rot270(qmf_synthesis_state_s* state, const float* prototype, const float* twiddles,
                                void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                                float* const* const* out, const float* const* const* in) {
  synthesise<low_delay(3)>({state, prototype, twiddles, scratch, channels, slots, bands, out, in});
}

void qmf_synthesis_block_reversed(qmf_synthesis_state_s* state, const float* prototype, const float* twiddles,
                                  void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                                  float* const* const* out, const float* const* const* in) {
  synthesise<kReversed>({state, prototype, twiddles, scratch, channels, slots, bands, out, in});
}

// Only the samples within each slot are mirrored here. The slots themselves are still taken and
// written in ascending order.
void qmf_synthesis_block_conj_reversed(qmf_synthesis_state_s* state, const float* prototype,
                                       const float* twiddles, void* scratch, uint32_t channels,
                                       uint32_t slots, uint32_t bands, float* const* const* out,
                                       const float* const* const* in) {
  synthesise<kConjugateReversed>({state, prototype, twiddles, scratch, channels, slots, bands, out, in});
}

}  // namespace mivo
