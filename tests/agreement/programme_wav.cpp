// Writes the first part of the test programme, struck notes or noise, as a float WAV file for the DLL to
// render:
//
//   programme_wav FILE RATE CHANNELS MILLISECONDS [notes|noise]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numbers>
#include <string_view>

#include "standin/wav/wav_writer.h"
#include "tests/support/fullest_chain.h"
#include "tests/support/signals.h"

namespace {

// A struck note every 50 ms, in each channel in turn, each with twelve overtones that die away over a tenth
// of a second. The bands rise out of near silence and fall back into it many times a second, where the steady
// programme keeps them loud: the dialog enhancer boosts such quiet bands as far as its ceiling allows, and
// the ceiling follows its measure of the spectrum's change, so this is where that measure is heard.
test::Audio struck_notes(uint32_t channels, uint32_t rate, size_t frames) {
  constexpr double kBeat = 0.05, kPentatonicHz[] = {261.63, 293.66, 329.63, 392.00, 440.00};
  const auto beat = static_cast<size_t>(kBeat * rate);
  test::Audio audio(channels, test::Signal(frames));
  for (size_t note = 0, first = 0; first < frames; ++note, first += beat) {
    const double hz = kPentatonicHz[note % 5] * static_cast<double>(1 + note / 5 % 2);
    test::Signal& signal = audio[note % channels];
    for (size_t frame = first; frame < std::min(frames, first + 2 * beat); ++frame) {
      const double time = static_cast<double>(frame - first) / rate;
      double sum = 0;
      for (int overtone = 1; overtone <= 12; ++overtone)
        sum += std::exp(-(8 + overtone) * time) * std::sin(2 * std::numbers::pi * overtone * hz * time) /
               overtone;
      signal[frame] += static_cast<float>(0.2 * sum);
    }
  }
  return audio;
}

// Pink noise of each channel's own at -20 dBFS, which the classifier takes for noise: what the leveler's
// steering acts on.
test::Audio noise(uint32_t channels, uint32_t rate, size_t frames) {
  test::Audio audio;
  for (uint32_t channel = 0; channel < channels; ++channel)
    audio.push_back(test::pink_noise(-20, frames, rate, 1 + channel));
  return audio;
}

}  // namespace

int main(int count, char** arguments) try {
  const std::string_view kind = count == 6 ? arguments[5] : "";
  if ((count != 5 && count != 6) || !(kind.empty() || kind == "notes" || kind == "noise")) {
    std::fputs("usage: programme_wav FILE RATE CHANNELS MILLISECONDS [notes|noise]\n", stderr);
    return EXIT_FAILURE;
  }
  const auto number = [&](int index) { return static_cast<uint32_t>(std::stoul(arguments[index])); };
  const uint32_t rate = number(2), channels = number(3);
  const size_t frames = size_t{rate} * number(4) / 1000;
  const test::Audio& programme = kind == "notes"   ? struck_notes(channels, rate, frames)
                                 : kind == "noise" ? noise(channels, rate, frames)
                                                   : test::programme(channels, rate);
  if (frames > programme.front().size()) throw std::out_of_range("the programme is shorter");

  test::Signal interleaved;
  for (size_t frame = 0; frame < frames; ++frame)
    for (const test::Signal& channel : programme) interleaved.push_back(channel[frame]);
  standin::WavWriter writer(arguments[1], rate, channels, frames);
  writer.Write(interleaved);
  writer.Commit();
  return EXIT_SUCCESS;
} catch (const std::exception& error) {
  std::fprintf(stderr, "programme_wav: %s\n", error.what());
  return EXIT_FAILURE;
}
