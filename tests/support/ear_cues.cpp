/*
 * Turns a pair of impulse responses into octave levels at each ear and the lag between the ears,
 * both taken from one spectrum per ear. Responses may first be windowed to their direct sound. Two
 * sets of cues are compared by their worst level error.
 */
#include "tests/support/ear_cues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace test {
namespace {

constexpr size_t kTransform = 4096;
using Spectrum = std::vector<std::complex<double>>;

size_t line_at(double hz, double rate) { return static_cast<size_t>(std::ceil(hz / rate * kTransform)); }

double octave_db(const Spectrum& lines, double hz, double rate) {
  const size_t first = line_at(hz / std::numbers::sqrt2, rate), end = line_at(hz * std::numbers::sqrt2, rate);
  double power = 0;
  for (size_t line = first; line < end; ++line) power += std::norm(lines[line]);
  return db_from_amplitude(std::sqrt(power / static_cast<double>(end - first)));
}

// The peak of the low-passed correlation.
double right_lag_us(const Spectrum& left, const Spectrum& right, double rate) {
  double best_lag = 0, best = 0;
  for (int lag = -1200; lag <= 1200; lag += 5) {
    // Undoes a delay of `lag` microseconds in the right ear, so a positive result means that the
    // right ear hears later.
    const auto turn = std::polar(1.0, 2e-6 * std::numbers::pi * lag * rate / kTransform);
    std::complex<double> sum;
    // Counting down evaluates a polynomial in `turn`, which multiplies line n by its nth power.
    for (size_t line = line_at(1500, rate); line-- > 0;)
      sum = sum * turn + right[line] * std::conj(left[line]);
    if (sum.real() <= best) continue;
    best = sum.real();
    best_lag = lag;
  }
  return best_lag;
}

}  // namespace

EarCues ear_cues(const Audio& responses, double rate, double gain_db) {
  const std::array spectra = {spectrum(responses[0], kTransform), spectrum(responses[1], kTransform)};
  EarCues cues{.right_lag_us = right_lag_us(spectra[0], spectra[1], rate)};
  for (size_t ear = 0; ear < spectra.size(); ++ear) {
    for (size_t octave = 0; octave < kCueOctaves.size(); ++octave)
      cues.levels_db[ear][octave] = octave_db(spectra[ear], kCueOctaves[octave], rate) + gain_db;
  }
  return cues;
}

Audio direct_sound(const Audio& responses, size_t arrival, double rate) {
  // Whole for 2 ms to either side, and gone at 4 ms.
  const auto reach = static_cast<size_t>(0.004 * rate);
  // At 48 kHz this is 384 frames with the arrival at index 192. The at() below throws if the
  // window leaves a response.
  Audio direct(responses.size(), Signal(2 * reach));
  for (size_t i = 0; i < 2 * reach; ++i) {
    const double from_edge = static_cast<double>(std::min(i, 2 * reach - i)) / static_cast<double>(reach);
    const double weight = std::pow(std::sin(std::numbers::pi * std::min(from_edge, 0.5)), 2);
    for (size_t ear = 0; ear < responses.size(); ++ear)
      direct[ear][i] = static_cast<float>(weight * responses[ear].at(arrival - reach + i));
  }
  return direct;
}

double largest_cue_error_db(const EarCues& a, const EarCues& b) {
  double largest = 0;
  for (size_t octave = 0; octave < kCueOctaves.size(); ++octave) {
    const double left = a.levels_db[0][octave] - b.levels_db[0][octave];
    const double right = a.levels_db[1][octave] - b.levels_db[1][octave];
    // Errors of +1 dB left and -1 dB right count as 2 dB, the shift in level difference.
    largest = std::max({largest, std::abs(left), std::abs(right), std::abs(left - right)});
  }
  return largest;
}

}  // namespace test
