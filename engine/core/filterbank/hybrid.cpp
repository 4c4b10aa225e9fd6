/*
 * Splits the three lowest QMF bands of a slot into 16 bins with a polyphase filter and small FFTs,
 * and adds the bins back up. Analysis filters the new slot together with the channel's history,
 * folds the products into 8 + 4 + 4 sums, transforms these and puts the results in order of
 * frequency. Synthesis needs no history, since it only undoes the order and the conjugation and
 * then adds. The state is carved from the caller's memory with one history per channel. A
 * channel's slots have to arrive in order of time, because each analysis advances that history.
 */
#include "engine/core/filterbank/hybrid.h"

#include <algorithm>

#include "engine/core/base/memory.h"
#include "engine/core/filterbank/forward_transform.h"
#include "engine/primitives/complex.h"
#include "engine/primitives/constant_math.h"

namespace mivo {

struct hybrid_state_s {
  float* histories;
  ForwardTransform split_band0;
  ForwardTransform split_band12;
  uint32_t history_floats;  // per channel

  float* history(uint32_t channel) const { return histories + channel * history_floats; }
};

namespace {

constexpr uint32_t kBand0Ways = 8, kBand12Ways = 4;
constexpr uint32_t kBand1First = kBand0Ways, kBand2First = kBand1First + kBand12Ways;
constexpr uint32_t kSlotFloats = 2 * kSplitQmfBands;

// The last two sub-bands of band 0 lie at negative frequencies. Their bins carry them mirrored.
constexpr bool is_mirrored(uint32_t sub_band) { return sub_band == 6 || sub_band == 7; }

constexpr uint32_t band_of(uint32_t sub_band) {
  return sub_band < kBand1First ? 0 : sub_band < kBand2First ? 1 : 2;
}

// The inverse of hybrid_bin_order, for a synthesis that walks the sub-bands in order: entry 1 of
// the order is 7, so sub-band 7 is found in bin 1. It is an inverse only while the order names
// each sub-band exactly once.
constexpr auto kBinOfSubBand = [] {
  std::array<uint32_t, kSplitBins> bins{};
  for (uint32_t bin = 0; bin < kSplitBins; ++bin) bins[static_cast<uint32_t>(hybrid_bin_order[bin])] = bin;
  return bins;
}();

// A low-pass prototype, moved up by half a sub-band. The split is invertible because the prototype is
// 1 / ways at the tap of lag `delay`, and zero at every multiple of `ways` taps from there.
template <size_t Taps>
constexpr std::array<float, 2 * Taps> shifted(const double (&prototype)[Taps], uint32_t delay,
                                              uint32_t ways) {
  std::array<float, 2 * Taps> filter{};
  for (size_t tap = 0; tap < Taps; ++tap) {
    // Taps - 1 - tap is the lag of a tap, so the phase is zero at lag `delay` and the coefficient
    // there stays real. With 13 taps, a delay of 6 and 8 ways, tap 6 gets 0 half-turns and tap 0
    // gets 6 / 8. Lags below the delay give negative phases, hence the subtraction in double.
    const double half_turns = (static_cast<double>(Taps - 1 - tap) - delay) / ways;
    filter[2 * tap] = static_cast<float>(prototype[tap] * constant::cos_pi(half_turns));
    filter[2 * tap + 1] = static_cast<float>(prototype[tap] * constant::sin_pi(half_turns));
  }
  return filter;
}

constexpr auto kSymmetricBand0 = shifted<kHybridSymmetricTaps>(
    {0.0074608292, 0.0227042097, 0.0454686582, 0.072661141, 0.0988510815, 0.117937103, 0.125, 0.117937103,
     0.0988510815, 0.072661141, 0.0454686582, 0.0227042097, 0.0074608292},
    kHybridSymmetricDelay, kBand0Ways);
constexpr auto kSymmetricBand12 = shifted<kHybridSymmetricTaps>(
    {-0.00305151893, -0.00794862299, 0, 0.0431892402, 0.125424489, 0.212278061, 0.25, 0.212278061,
     0.125424489, 0.0431892402, 0, -0.00794862299, -0.00305151893},
    kHybridSymmetricDelay, kBand12Ways);
constexpr auto kLowDelayBand0 =
    shifted<kHybridLowDelayTaps>({0.0103882896, 0.0289355896, 0.0534932706, 0.0789822936, 0.0996087768,
                                  0.112420902, 0.119606896, 0.125, 0.119482897, 0.0520149483, 0.0771960152},
                                 kHybridLowDelayDelay, kBand0Ways);
constexpr auto kLowDelayBand12 =
    shifted<kHybridLowDelayTaps>({-0.0122948403, -0.0267169699, -0.0297304396, 0, 0.0715904841, 0.164110303,
                                  0.232954209, 0.25, 0.232956485, 0.140226394, 0.0744422347},
                                 kHybridLowDelayDelay, kBand12Ways);

// Both hybrid_size and hybrid_init go through this function, so the size reported and the layout
// built cannot drift apart. The state is filled in only if the carver returned one.
hybrid_state_s* lay_out(Carver& carver, uint32_t channels, uint32_t max_taps) {
  // The slot at hand is not stored: 13 taps need 12 slots of 6 floats, which is 72 per channel.
  // `max_taps` must be at least 1.
  const uint32_t history_floats = (max_taps - 1) * kSlotFloats;
  auto* state = carver.create<hybrid_state_s>();
  float* histories = carver.create<float>(size_t{channels} * history_floats);
  if (state) {
    *state = {histories, ForwardTransform::unscaled(kBand0Ways), ForwardTransform::unscaled(kBand12Ways),
              history_floats};
  }
  return state;
}

// Two interleaved complex values times one coefficient.
f32x4 pair_times(f32x4 pair, Complex coefficient) {
  // Swapping the parts and negating the new real one multiplies by j: (a, b) becomes (-b, a).
  const f32x4 times_j = shuffle<1, 0, 3, 2>(pair, pair) * f32x4{-1, 1, -1, 1};
  return pair * coefficient.re + times_j * coefficient.im;
}

}  // namespace

// The extern declarations in the header give these two external linkage; constexpr alone would
// keep them local to this file.
constexpr hybrid_config_s hybrid_config_symmetric = {kSymmetricBand0.data(), kSymmetricBand12.data(),
                                                     kHybridSymmetricTaps, kHybridSymmetricDelay};
constexpr hybrid_config_s hybrid_config_low_delay = {kLowDelayBand0.data(), kLowDelayBand12.data(),
                                                     kHybridLowDelayTaps, kHybridLowDelayDelay};

size_t hybrid_size(uint32_t channels, uint32_t max_taps) { return carved_size(lay_out, channels, max_taps); }

hybrid_state_s* hybrid_init(void* memory, uint32_t channels, uint32_t max_taps) {
  Carver carver(memory);
  return lay_out(carver, channels, max_taps);
}

// Clears the room of the longest configuration, whichever one is in use. The newest stored slot
// sits at index taps - 2, so a history filled under one tap count does not line up under another.
void hybrid_channel_reset(hybrid_state_s* state, uint32_t channel) {
  std::fill_n(state->history(channel), state->history_floats, 0.0f);
}

void hybrid_analysis_slot(float* history, const hybrid_config_s* config, float* sums, const float* bands) {
  const uint32_t newest = config->taps - 1;

  // A product joins the sum of its distance from the tap of lag `delay`, modulo the transform's size. Only
  // the first half of a vector counts for band 0; bands 1 and 2 share theirs.
  f32x4 band0[kBand0Ways]{}, band12[kBand12Ways]{};
  const auto add_tap = [&](uint32_t tap, const float* slot) {
    // This may wrap below zero, and the remainders still come out right because 8 and 4 divide
    // 2^32. With 13 taps and a delay of 6, tap 0 is at -6 and joins sum 2 of both sets.
    const uint32_t distance = tap + config->delay - newest;
    band0[distance % kBand0Ways] += pair_times(load4(slot), load_complex(config->band0_filter, tap));
    band12[distance % kBand12Ways] += pair_times(load4(slot + 2), load_complex(config->band12_filter, tap));
  };
  for (uint32_t tap = 0; tap < newest; ++tap) add_tap(tap, history + tap * kSlotFloats);
  add_tap(newest, bands);

  // The shift has to follow the filtering, which still needs the oldest slot. std::copy allows
  // this overlap because the destination starts before the source, and the end it returns is the
  // place of the new slot.
  float* last = std::copy(history + kSlotFloats, history + newest * kSlotFloats, history);
  std::copy_n(bands, kSlotFloats, last);

  for (uint32_t k = 0; k < kBand0Ways; k += 2)
    store4(sums + 2 * k, shuffle<0, 1, 4, 5>(band0[k], band0[k + 1]));
  for (uint32_t k = 0; k < kBand12Ways; k += 2) {
    // The lower half of each vector belongs to band 1 and the upper half to band 2, so one pass of
    // products fills both groups of four.
    store4(sums + 2 * (kBand1First + k), shuffle<0, 1, 4, 5>(band12[k], band12[k + 1]));
    store4(sums + 2 * (kBand2First + k), shuffle<2, 3, 6, 7>(band12[k], band12[k + 1]));
  }
}

void hybrid_analysis(hybrid_state_s* state, const hybrid_config_s* config, uint32_t channel, float* bins,
                     const float* bands) {
  // `bins` first holds the inputs of the transforms, which use them up. The results take the way
  // round through `sub_bands` because the reordering below cannot run in place.
  hybrid_analysis_slot(state->history(channel), config, bins, bands);

  alignas(kBlockAlignment) float sub_bands[2 * kSplitBins];
  state->split_band0(sub_bands, bins);
  state->split_band12(sub_bands + 2 * kBand1First, bins + 2 * kBand1First);
  state->split_band12(sub_bands + 2 * kBand2First, bins + 2 * kBand2First);

#pragma GCC unroll 16
  for (uint32_t bin = 0; bin < kSplitBins; ++bin) {
    const auto sub_band = static_cast<uint32_t>(hybrid_bin_order[bin]);
    const Complex value = load_complex(sub_bands, sub_band);
    store_complex(bins, bin, is_mirrored(sub_band) ? conj(value) : value);
  }
}

// Adding is enough because the outputs of a transform add up to its size times input 0. That input
// holds the tap of lag `delay` and otherwise only zero taps, so band 0 returns with a gain of 8 *
// 0.125 = 1.
void hybrid_synthesis(float* bands, const float* bins) {
  Complex sums[kSplitQmfBands]{};
#pragma GCC unroll 16
  for (uint32_t sub_band = 0; sub_band < kSplitBins; ++sub_band) {
    const Complex value = load_complex(bins, kBinOfSubBand[sub_band]);
    sums[band_of(sub_band)] += is_mirrored(sub_band) ? conj(value) : value;
  }
  // Stored only after the last bin has been read, which is what lets the two buffers overlap.
  for (uint32_t band = 0; band < kSplitQmfBands; ++band) store_complex(bands, band, sums[band]);
}

}  // namespace mivo
