/*
 * Synthesizes test signals and measures levels, tones and spectra. Noise is made at an arbitrary
 * scale and then brought to its RMS level, while a sine gets its amplitude directly. Shaped noise
 * and the spectral measurements share one Fourier transform, which needs a power of two as its
 * size. No state survives a call, so equal arguments give equal results.
 */
#include "tests/support/signals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace test {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;

// An in-place forward DFT without scaling, by radix-2 butterflies.
void transform(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  // Puts the input in bit-reversed order. `j` counts with its carry running from the top bit down:
  // for n = 8 it goes 0, 4, 2, 6, 1, 5, 3, 7. Testing i < j swaps each pair once; otherwise a
  // second swap would undo the first.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  std::vector<std::complex<double>> turns(n / 2);
  for (size_t k = 0; k < n / 2; ++k) turns[k] = std::polar(1.0, -kTurn * k / n);
  for (size_t half = 1; half < n; half *= 2) {
    for (size_t start = 0; start < n; start += 2 * half) {
      for (size_t k = 0; k < half; ++k) {
        // A stage of span 2 * half uses every (n / 2 / half)-th root: for n = 8 and half = 2,
        // turns[0] and turns[2].
        const auto odd = x[start + half + k] * turns[k * (n / 2 / half)];
        // The difference must come first, as the next line overwrites x[start + k].
        x[start + half + k] = x[start + k] - odd;
        x[start + k] += odd;
      }
    }
  }
}

// Silence stays silent: its level is floored at -400 dB, so the gain is finite.
Signal at_level(Signal signal, double level_db) {
  const double gain = amplitude_from_db(level_db - rms_db(signal));
  for (float& sample : signal) sample = static_cast<float>(sample * gain);
  return signal;
}

// Noise of random phases whose amplitude at each frequency is `shape(hz)`.
template <typename Shape>
Signal shaped_noise(double level_db, size_t frames, double rate, uint32_t seed, Shape shape) {
  std::mt19937 random(seed);
  std::vector<std::complex<double>> bins(std::bit_ceil(frames));
  // Bin 0 stays empty, so there is no DC. Raw generator output is scaled by hand because the
  // standard fixes its sequence, but not that of its distributions.
  for (size_t k = 1; k < bins.size() / 2; ++k)
    bins[k] = std::polar(shape(k * rate / bins.size()), random() * 0x1p-32 * kTurn);
  transform(bins);
  Signal signal(frames);
  for (size_t i = 0; i < frames; ++i) signal[i] = static_cast<float>(bins[i].real());
  return at_level(signal, level_db);
}

// The half-sample offset makes the window symmetric, with no zero at either end.
double hann(size_t i, size_t length) { return 0.5 - 0.5 * std::cos(kTurn * (i + 0.5) / length); }

}  // namespace

double amplitude_from_db(double db) { return std::pow(10, db / 20); }

double db_from_amplitude(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-20)); }

Signal sine(double hz, double level_db, size_t frames, double rate, double phase) {
  // A sine's peak is its RMS times the square root of 2, so at 0 dB it peaks at 1.414.
  const double amplitude = std::numbers::sqrt2 * amplitude_from_db(level_db);
  Signal signal(frames);
  for (size_t i = 0; i < frames; ++i)
    signal[i] = static_cast<float>(amplitude * std::sin(kTurn * hz * i / rate + phase));
  return signal;
}

Signal white_noise(double level_db, size_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  Signal signal(frames);
  for (float& sample : signal) sample = static_cast<float>(random() * 0x1p-32 - 0.5);
  return at_level(signal, level_db);
}

Signal pink_noise(double level_db, size_t frames, double rate, uint32_t seed) {
  // Amplitude falls as 1/sqrt(hz), hence power as 1/hz, which gives every octave equal power.
  return shaped_noise(level_db, frames, rate, seed,
                      [](double hz) { return hz < 20 ? 0 : 1 / std::sqrt(hz); });
}

Signal band_noise(double low_hz, double high_hz, double level_db, size_t frames, double rate, uint32_t seed) {
  // The upper edge is excluded, so adjoining bands share no bin.
  return shaped_noise(level_db, frames, rate, seed,
                      [=](double hz) { return hz >= low_hz && hz < high_hz ? 1.0 : 0; });
}

Signal impulse(float height, size_t frames, size_t position) {
  Signal signal(frames);
  signal.at(position) = height;
  return signal;
}

Audio only_in(uint32_t channel, uint32_t channels, const Signal& signal) {
  Audio audio(channels, Signal(signal.size()));
  audio.at(channel) = signal;
  return audio;
}

Audio uncorrelated_noise(uint32_t channels, double level_db, size_t frames, uint32_t seed) {
  Audio audio;
  // Channel seeds are 100, 101 and so on for seed 1; calls with different seeds share no noise up
  // to 100 channels.
  for (uint32_t channel = 0; channel < channels; ++channel)
    audio.push_back(white_noise(level_db, frames, 100 * seed + channel));
  return audio;
}

double rms_db(Samples signal) {
  double energy = 0;
  for (double sample : signal) energy += sample * sample;
  return db_from_amplitude(std::sqrt(energy / signal.size()));
}

double total_db(const Audio& audio, size_t first, size_t frames) {
  double power = 0;
  for (const Signal& signal : audio)
    power += std::pow(10, rms_db(Samples(signal).subspan(first, frames)) / 10);
  return 10 * std::log10(power);
}

double peak(Samples signal) {
  double largest = 0;
  for (double sample : signal) {
    // Needs its own test, because std::max(largest, NaN) would return `largest` and hide the NaN.
    if (!std::isfinite(sample)) return std::numeric_limits<double>::infinity();
    largest = std::max(largest, std::abs(sample));
  }
  return largest;
}

double peak(const Audio& audio) {
  double largest = 0;
  for (const Signal& signal : audio) largest = std::max(largest, peak(signal));
  return largest;
}

std::complex<double> tone_phasor(Samples signal, double hz, double rate) {
  const auto step = std::polar(1.0, -kTurn * hz / rate);
  std::complex<double> sum, turn = 1;
  for (size_t i = 0; i < signal.size(); ++i, turn *= step) sum += hann(i, signal.size()) * signal[i] * turn;
  // A sine of peak A sums to A * size / 4, half lost to the mirror frequency and half to the
  // window's mean of 0.5. This factor turns that into A / sqrt(2), its RMS.
  return sum * (2 * std::numbers::sqrt2 / signal.size());
}

double tone_db(Samples signal, double hz, double rate) {
  return db_from_amplitude(std::abs(tone_phasor(signal, hz, rate)));
}

double band_db(Samples signal, double low_hz, double high_hz, double rate) {
  // The mean square of the Hann window, divided out below to restore the unwindowed power.
  constexpr double kHannPower = 0.375;
  Signal windowed(signal.size());
  for (size_t i = 0; i < signal.size(); ++i)
    windowed[i] = static_cast<float>(signal[i] * hann(i, signal.size()));
  const auto bins = spectrum(windowed, std::bit_ceil(signal.size()));
  double energy = 0;
  for (size_t k = 0; k < bins.size() / 2; ++k) {
    const double hz = k * rate / bins.size();
    if (hz >= low_hz && hz < high_hz) energy += 2 * std::norm(bins[k]);
  }
  return db_from_amplitude(std::sqrt(energy / (kHannPower * bins.size() * signal.size())));
}

std::vector<std::complex<double>> spectrum(Samples signal, size_t size) {
  std::vector<std::complex<double>> bins(signal.begin(), signal.end());
  bins.resize(size);
  transform(bins);
  return bins;
}

Match match(Samples output, Samples input, size_t delay) {
  // `delay` must not exceed the output's length, or the unsigned subtraction wraps around.
  const size_t frames = std::min(output.size() - delay, input.size());
  double cross = 0, energy = 0, error = 0;
  for (size_t i = 0; i < frames; ++i) {
    cross += double{output[i + delay]} * input[i];
    energy += double{input[i]} * input[i];
  }
  // The least-squares gain. Silent input makes it 0 / 0, so both results are NaN.
  const double gain = cross / energy;
  for (size_t i = 0; i < frames; ++i) {
    const double difference = output[i + delay] - gain * input[i];
    error += difference * difference;
  }
  return {gain, db_from_amplitude(std::sqrt(error / (gain * gain * energy)))};
}

std::filesystem::path source_path(const std::filesystem::path& relative) {
  // `relative` must not be absolute, as the operator would then drop the root.
  return VELMAR_MACHINE_ROOT VELMAR_SOURCE_DIR / relative;
}

}  // namespace test
