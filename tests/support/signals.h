// Test signals, and measurements in double precision that owe nothing to the engine's own code.
#pragma once

#include <complex>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace test {

using Signal = std::vector<float>;
using Audio = std::vector<Signal>;  // one signal per channel
using Samples = std::span<const float>;

double amplitude_from_db(double db);
double db_from_amplitude(double amplitude);  // never below -400

// Levels are RMS in dB relative to full scale. Equal seeds give equal noise on every platform.
Signal sine(double hz, double level_db, size_t frames, double rate, double phase = 0);
Signal white_noise(double level_db, size_t frames, uint32_t seed = 1);
Signal pink_noise(double level_db, size_t frames, double rate, uint32_t seed = 1);  // from 20 Hz up
Signal band_noise(double low_hz, double high_hz, double level_db, size_t frames, double rate,
                  uint32_t seed = 1);
Signal impulse(float height, size_t frames, size_t position = 0);

// `signal` in one channel of otherwise silent audio.
Audio only_in(uint32_t channel, uint32_t channels, const Signal& signal);
// Independent white noise in every channel.
Audio uncorrelated_noise(uint32_t channels, double level_db, size_t frames, uint32_t seed = 1);

// The second half, by when the engine has settled.
inline Samples settled(Samples signal) { return signal.subspan(signal.size() / 2); }

double rms_db(Samples signal);
double total_db(const Audio& audio, size_t first, size_t frames);  // the channels' powers added
double peak(Samples signal);                                       // infinite if any sample is not finite
double peak(const Audio& audio);

// The RMS amplitude and the phase of the component at `hz`, through a window; and its level.
std::complex<double> tone_phasor(Samples signal, double hz, double rate);
double tone_db(Samples signal, double hz, double rate);

// The level of what lies between two frequencies, through a window.
double band_db(Samples signal, double low_hz, double high_hz, double rate);

// The DFT of `signal`, padded with zeros to `size`, a power of two.
std::vector<std::complex<double>> spectrum(Samples signal, size_t size);

// How `output` relates to `input` delayed by `delay` frames: the best-fitting gain, and the level of what
// that gain does not explain, relative to the scaled input.
struct Match {
  double gain;
  double error_db;
};
Match match(Samples output, Samples input, size_t delay);

// A file of the repository.
std::filesystem::path source_path(const std::filesystem::path& relative);

}  // namespace test
