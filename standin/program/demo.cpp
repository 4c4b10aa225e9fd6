/*
 * Mixes the whole signal in memory as interleaved floats, and only then writes it to the file.
 * Both parts add their sounds through Play, and `now` carries the time from one to the other, so
 * the shaker and drum follow the notes.
 */
#include "standin/program/demo.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/primitives/elementary.h"
#include "standin/wav/wav_writer.h"

namespace standin {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 8 * kRate;
enum Channel : uint32_t { kLeft, kRight, kCentre, kLfe, kSurroundLeft, kSurroundRight, kChannels };
constexpr Channel kClockwise[] = {kLeft, kCentre, kRight, kSurroundRight, kSurroundLeft};
constexpr double kPentatonicHz[] = {261.63, 293.66, 329.63, 392.00, 440.00};
constexpr double kBeat = 0.4;  // seconds

// Adds `sound`, a function of the seconds since `start`, for two beats.
template <typename Sound>
void Play(std::vector<float>& audio, Channel channel, double start, Sound sound) {
  const auto first = static_cast<uint32_t>(start * kRate);
  // Two beats are 0.8 * 48000 = 38400 frames, twice the step between notes, so neighbours overlap,
  // which is why samples are added. The second test keeps a late sound inside the buffer.
  for (uint32_t frame = 0; frame < 2 * kBeat * kRate && first + frame < kFrames; ++frame) {
    audio[(first + frame) * kChannels + channel] +=
        static_cast<float>(sound(static_cast<double>(frame) / kRate));
  }
}

double Decaying(double hz, double decayPerSecond, double time) {
  return mivo::elementary::exp(-decayPerSecond * time) *
         mivo::elementary::sin(2 * std::numbers::pi * hz * time);
}

// Rich in overtones, because the ear tells front from back by the treble.
double StruckNote(double hz, double time) {
  double sum = 0;
  // The highest note is 2 * 440 = 880 Hz, and its twentieth partial 17600 Hz, still below half the
  // sample rate, so none folds back. Higher partials start weaker and die away faster.
  for (int overtone = 1; overtone <= 20; ++overtone)
    sum += Decaying(overtone * hz, 8 + overtone, time) / overtone;
  return 0.2 * sum;
}

}  // namespace

void WriteDemonstration(const std::filesystem::path& path) {
  std::vector<float> audio(kFrames * kChannels);
  double now = 0;
  for (size_t speaker = 0; speaker < std::size(kClockwise); ++speaker) {
    for (const double octave : {1.0, 2.0}) {
      Play(audio, kClockwise[speaker], now,
           [&](double time) { return StruckNote(octave * kPentatonicHz[speaker], time); });
      now += kBeat;
    }
  }

  // Starts from the default seed, so the noise does not change from run to run.
  std::minstd_rand random;
  std::uniform_real_distribution<double> noise(-0.25, 0.25);
  for (size_t shake = 0; shake < 4 * std::size(kClockwise); ++shake) {
    // A step is 0.4 / 2.5 = 0.16 s. The notes end their steps at 4 s and twenty shakes add 3.2 s,
    // so the last starts at 7.2 s and its 0.8 s just fill the buffer.
    now += kBeat / 2.5;
    // Two shakes for each speaker: 0 and 1 are front left, 2 and 3 centre, and shake 10 begins the
    // second round.
    Play(audio, kClockwise[shake / 2 % std::size(kClockwise)], now,
         [&](double time) { return mivo::elementary::exp(-30 * time) * noise(random); });
    if (shake % 4 == 0) Play(audio, kLfe, now, [](double time) { return 0.3 * Decaying(55, 10, time); });
  }

  WavWriter writer(path, kRate, kChannels, kFrames);
  writer.Write(audio);
  writer.Commit();
}

}  // namespace standin
