// The complex-modulated filterbank between samples and sub-bands: N samples make one slot of N complex bands.
//
// Band k is centred on (k + 1/2) fs / 2N and is not shifted to base band. There are two sets of filters, and
// each reconstructs at unit gain only through its own block functions:
//
//   low delay   N = 64, 128, 256   4N samples end to end   qmf_..._block
//   symmetric   N = 64             577 samples             qmf_..._block_initial
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mivo {

// A prototype spans this many slots.
inline constexpr uint32_t kQmfFrames = 10;

// Per four positions of a slot: their weights in each frame, the oldest frame first.
template <uint32_t Bands>
using QmfPrototype = std::array<float, kQmfFrames * Bands>;

// Per four positions of a slot: four real parts, then four imaginary parts.
template <uint32_t Bands>
using QmfTwiddles = std::array<float, 2 * Bands>;

extern const QmfPrototype<64> qmf_prototype_symmetric_64;
extern const QmfPrototype<64> qmf_prototype_low_delay_64;
extern const QmfPrototype<128> qmf_prototype_low_delay_128;
extern const QmfPrototype<256> qmf_prototype_low_delay_256;

extern const QmfTwiddles<64> qmf_twiddles_symmetric_64;
extern const QmfTwiddles<64> qmf_twiddles_low_delay_64;
extern const QmfTwiddles<128> qmf_twiddles_low_delay_128;
extern const QmfTwiddles<256> qmf_twiddles_low_delay_256;

// Analysis. `bands` is a multiple of 8 throughout; no size depends on `slots`.

struct qmf_analysis_state_s;

size_t qmf_analysis_size(uint32_t channels, uint32_t slots, uint32_t bands);
size_t qmf_analysis_scratch_size(uint32_t channels, uint32_t slots, uint32_t bands);
qmf_analysis_state_s* qmf_analysis_init(uint32_t channels, uint32_t slots, uint32_t bands, void* memory);
void qmf_analysis_channel_reset(qmf_analysis_state_s* state, uint32_t bands, uint32_t channel);
inline void qmf_analysis_close(qmf_analysis_state_s*) {}

// Turns slots * bands samples of one channel into `bands` interleaved complex values at each slot_out[slot].
using QmfAnalysis = void(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                         void* scratch, uint32_t channel, uint32_t slots, uint32_t bands,
                         float* const* slot_out, const float* input);
using qmf_analysis_block_fn = QmfAnalysis*;

QmfAnalysis qmf_analysis_block;
QmfAnalysis qmf_analysis_block_initial;

// Synthesis.

struct qmf_synthesis_state_s;

size_t qmf_synthesis_size(uint32_t channels, uint32_t slots, uint32_t bands);
size_t qmf_synthesis_scratch_size(uint32_t channels, uint32_t slots, uint32_t bands);
qmf_synthesis_state_s* qmf_synthesis_init(uint32_t channels, uint32_t slots, uint32_t bands, void* memory);
void qmf_synthesis_channel_reset(qmf_synthesis_state_s* state, uint32_t bands, uint32_t channel);
inline void qmf_synthesis_close(qmf_synthesis_state_s*) {}

// Turns the complex bands at in[slot][channel] into `bands` samples at out[slot][channel].
using QmfSynthesis = void(qmf_synthesis_state_s* state, const float* prototype, const float* twiddles,
                          void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                          float* const* const* out, const float* const* const* in);
using qmf_synthesis_block_fn = QmfSynthesis*;

QmfSynthesis qmf_synthesis_block;
QmfSynthesis qmf_synthesis_block_initial;

// Variants for other data layouts and phase conventions. The engine's chain selects none of them.

// Every channel in one call, from the samples at in[slot][channel] to the bands at out[slot][channel].
using QmfMultiAnalysis = void(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                              void* scratch, uint32_t channels, uint32_t slots, uint32_t bands,
                              float* const* const* out, const float* const* const* in);
QmfMultiAnalysis qmf_analysis_block_multi;
QmfMultiAnalysis qmf_analysis_block_initial_multi;

// The symmetric analysis with a phase of the caller's on each band. `rotation` holds N / 2 complex factors t:
// bands k and N - 1 - k come out multiplied by -t[k].
void qmf_analysis_block_rotated(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                                const float* rotation, void* scratch, uint32_t channels, uint32_t slots,
                                uint32_t bands, float* const* const* out, const float* const* const* in);

// One slot of analysis up to the transform, whose `bands` complex inputs go to `z`.
using QmfFold = void(qmf_analysis_state_s* state, const float* prototype, const float* twiddles,
                     uint32_t channel, uint32_t bands, float* z, const float* input);
QmfFold qmf_analysis_fold;
QmfFold qmf_analysis_fold_initial;

// The low-delay synthesis with its modulation turned by a quarter, a half and three quarters of a turn.
QmfSynthesis qmf_synthesis_block_rot90;
QmfSynthesis qmf_synthesis_block_rot180;
QmfSynthesis qmf_synthesis_block_rot270;

// Syntheses that run the prototype backwards in time; the second from mirrored bands to mirrored slots.
QmfSynthesis qmf_synthesis_block_reversed;
QmfSynthesis qmf_synthesis_block_conj_reversed;

// The filterbank in force.

struct hybrid_config_s;

// One set of filters at one band count.
struct filterbank_tables_s {
  const float* prototype;
  const float* twiddles;
  const hybrid_config_s* hybrid;
};

struct filterbank_params_s {
  uint32_t mode;            // 0 symmetric, 1 low delay
  uint32_t analysis_delay;  // both in samples at 64 bands; their sum aligns metadata with the bins
  uint32_t hybrid_delay;
  const float* prototype;
  const float* twiddles;
  const hybrid_config_s* hybrid;
  qmf_analysis_block_fn analysis;
  qmf_synthesis_block_fn synthesis;
};

constexpr filterbank_params_s filterbank_params_symmetric(const filterbank_tables_s& tables) {
  return {0,
          288,
          384,
          tables.prototype,
          tables.twiddles,
          tables.hybrid,
          qmf_analysis_block_initial,
          qmf_synthesis_block_initial};
}

constexpr filterbank_params_s filterbank_params_low_delay(const filterbank_tables_s& tables) {
  return {
      1, 128, 192, tables.prototype, tables.twiddles, tables.hybrid, qmf_analysis_block, qmf_synthesis_block};
}

}  // namespace mivo
