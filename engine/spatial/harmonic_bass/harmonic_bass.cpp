/*
 * Listens to the first two channels, builds harmonics of their low notes and adds them to the same
 * channels four blocks later. A block passes through listen(), which appends band 0 to the
 * history, then through one add_grain() per two slots, which transforms a window of that history,
 * transposes the spectrum and overlaps the result into `notes.bands`. Then delay() swaps the frame
 * for an older one, and the finished bands are added to that. With the generator off, the delay
 * alone runs.
 */
#include "engine/spatial/harmonic_bass/harmonic_bass.h"

#include <algorithm>
#include <utility>

#include "engine/spatial/harmonic_bass/block_delay.h"
#include "engine/spatial/harmonic_bass/synthesis.h"
#include "engine/spatial/harmonic_bass/tables.h"

namespace mivo {
namespace {

constexpr uint32_t kHop = 2;  // slots from one grain to the next
constexpr uint32_t kWindowPeak = 43;

// What the generator has heard, and what it has yet to add.
struct Notes {
  // The last grain starts at slot kSlots - kHop and reads a whole window from there, which ends
  // exactly at the newest entry.
  std::array<Complex, kBassAnalysisWindow.size() + kSlots - kHop> history;  // QMF band 0, oldest first
  harmonic_bands_s bands;
};

struct Scratch {
  alignas(kBlockAlignment) std::array<float, 2 * kSourceBins> windowed;
  alignas(kBlockAlignment) std::array<float, 2 * kSourceBins> source;
  harmonic_spectrum_s harmonics;
};

}  // namespace

struct harmonic_bass_s {
  block_delay_s* main;
  block_delay_s* upper;                                     // null up to 48 kHz
  // Indexed by the `oldest_block` of `main`, so that mask and sound stay together.
  std::array<uint32_t, kHarmonicDelayBlocks> silent_masks;  // of the blocks in `main`

  Notes notes;
  fft_kernel_fn forward;
  harmonic_kernels_s inverse;
};

namespace {

harmonic_bass_s* carve_generator(Carver& carver, uint32_t upper_bins) {
  // A counting carver gives null here, yet the delays below must still be carved to be counted.
  harmonic_bass_s* bass = carver.create<harmonic_bass_s>();
  block_delay_s* main = block_delay_carve(carver, kMaxBedChannels, kBins);
  block_delay_s* upper = upper_bins > 0 ? block_delay_carve(carver, kMaxBedChannels, upper_bins) : nullptr;
  if (bass) *bass = {main, upper, {}, {}, fft_forward_pair_get(kSourceBins)->scaled, harmonic_kernels_get()};
  return bass;
}

// QMF band 0 from the bins that it was split into.
Complex lowest_band(const float* bins) {
  // Bins 1 and 3 hold their part of the band mirrored, hence the conjugate. The outlets in
  // synthesis.cpp mirror the same two bins on the way back.
  Complex sum = conj(load_complex(bins, 1) + load_complex(bins, 3));
  for (const uint32_t bin : {0, 2, 4, 6, 7, 9}) sum += load_complex(bins, bin);
  return sum;
}

void listen(Notes& notes, const mivo_vr_band_buffer_s& buffer) {
  // Takes the filterbank's own phase off, which would otherwise be multiplied with the note's.
  constexpr Complex kTurn = phasor_pi(-0.75);
  // shift_left returns the end of what it kept, so `newest` is the first of the last kSlots
  // entries, which this block overwrites.
  const auto newest = std::shift_left(notes.history.begin(), notes.history.end(), kSlots);
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    Complex sample = lowest_band(buffer.data[kLeft][slot]);
    if (buffer.channels > 1) sample = (sample + lowest_band(buffer.data[kRight][slot])) * 0.5f;
    newest[slot] = sample * kTurn;
  }
}

void add_grain(harmonic_bass_s& bass, const harmonic_bass_params_s& params, uint32_t slot, Scratch& work) {
  // The window's peak is time zero.
  work.windowed.fill(0);
  for (uint32_t i = 0; i < kBassAnalysisWindow.size(); ++i) {
    // Entry 43 goes to position 0, entry 44 to 1 and entry 0 to 213, so a bin's phase is that of
    // the note at the window's peak. The positions that the window does not reach stay zero.
    store_complex(work.windowed.data(), (i + kSourceBins - kWindowPeak) % kSourceBins,
                  bass.notes.history[slot + i] * kBassAnalysisWindow[i]);
  }
  bass.forward(work.source.data(), work.windowed.data(), kSourceBins);
  harmonic_bass_spectrum(work.harmonics, work.source.data(), params);
  harmonic_bands_add_grain(bass.notes.bands, work.harmonics, slot, bass.inverse);
}

void delay(harmonic_bass_s& bass, mivo_vr_band_frame_s& frame) {
  // Must come before the exchange of `main`, which moves `oldest_block` on.
  std::swap(frame.silent_mask, bass.silent_masks[bass.main->oldest_block]);
  // The old block may have had more channels than this one; their bits are dropped.
  frame.silent_mask &= channel_bit(frame.main.channels) - 1;
  block_delay_exchange(*bass.main, frame.main);
  if (frame.upper) block_delay_exchange(*bass.upper, *frame.upper);
}

}  // namespace

size_t harmonic_bass_size(uint32_t upper_bins) { return carved_size(carve_generator, upper_bins); }
size_t harmonic_bass_scratch_size() { return placed_size<Scratch>(); }

harmonic_bass_s* harmonic_bass_init(void* memory, uint32_t upper_bins) {
  Carver carver(memory);
  return carve_generator(carver, upper_bins);
}

void harmonic_bass_clear_frames(harmonic_bass_s* bass, uint32_t first, uint32_t last) {
  block_delay_clear(*bass->main, first, last);
  if (bass->upper) block_delay_clear(*bass->upper, first, last);
}

void harmonic_bass_reset(harmonic_bass_s* bass) {
  harmonic_bass_clear_frames(bass, 0, kMaxBedChannels - 1);
  bass->notes = {};
}

void harmonic_bass_commit(harmonic_bass_s* bass, harmonic_bass_params_s* params) {
  // Compares the modes before the commit below makes the pending one active. While the generator
  // is off nothing is heard, so a history kept until it is switched on again would join old sound
  // to new.
  if (params->mode.active != 0 && params->mode.pending == 0) bass->notes = {};
  harmonic_bass_params_commit(params);
}

void harmonic_bass_process(harmonic_bass_s* bass, const harmonic_bass_params_s* params,
                           mivo_vr_band_frame_s* frame, void* scratch) {
  // The delay still runs, so switching the generator does not shift the sound in time.
  if (params->mode.active == 0) return delay(*bass, *frame);

  // Has to read the frame before delay() puts an older block in its place.
  listen(bass->notes, frame->main);
  harmonic_bands_next_block(bass->notes.bands);
  for (uint32_t slot = 0; slot < kSlots; slot += kHop)
    add_grain(*bass, *params, slot, scratch_as<Scratch>(scratch));

  delay(*bass, *frame);
  harmonic_bass_inject(frame->main, bass->notes.bands, params->mix_steps, bass->inverse);
  // The mask now belongs to the older block, and a channel that was silent there may have received
  // harmonics.
  frame->silent_mask &= ~(channel_bit(kLeft) | channel_bit(kRight));
}

}  // namespace mivo
