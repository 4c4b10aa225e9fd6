// Writes the first part of the test programme as a float WAV file, for the DLL to render:
//
//   programme_wav FILE RATE CHANNELS MILLISECONDS
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "standin/wav/wav_writer.h"
#include "tests/support/fullest_chain.h"

int main(int count, char** arguments) try {
  if (count != 5) {
    std::fputs("usage: programme_wav FILE RATE CHANNELS MILLISECONDS\n", stderr);
    return EXIT_FAILURE;
  }
  const auto number = [&](int index) { return static_cast<uint32_t>(std::stoul(arguments[index])); };
  const uint32_t rate = number(2), channels = number(3);
  const size_t frames = size_t{rate} * number(4) / 1000;
  const test::Audio& programme = test::programme(channels, rate);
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
