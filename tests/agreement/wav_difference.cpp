// Tells how far renderings lie apart, for the sweeps that demand that a setting moves the output:
//
//   wav_difference PAIRS
//
// Every line of PAIRS is one question, and every line of the output its answer.
//
// "difference FILE OTHER": the largest difference of a sample, or "inf" if the two differ in rate, channels
// or length, or either holds a sample that is no finite number.
//
// "delay FILE REFERENCE": the frames by which FILE lags the first channels of REFERENCE, found where their
// samples agree exactly, and the largest difference of a sample where both have frames at that lag ("inf"
// if either holds a sample that is no finite number); "none" if they agree at no lag.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin/wav/wav_reader.h"
#include "tests/agreement/wav_comparison.h"

namespace {

using agreement::Alignment;
using agreement::Rendering;

Rendering read(const std::string& path) {
  standin::WavReader reader(path);
  Rendering rendering{reader.Rate(), reader.Channels(), {}};
  rendering.samples.resize(reader.Frames() * reader.Channels());
  reader.Read(rendering.samples);
  return rendering;
}

std::string answer(const std::string& question, const std::string& one, const std::string& other) {
  char line[64];
  if (question == "difference") {
    std::snprintf(line, sizeof line, "%.9g", agreement::largest_difference(read(one), read(other)));
  } else if (question == "delay") {
    const Rendering file = read(one), reference = read(other);
    const Alignment alignment{file, reference};
    const std::optional<long long> lag = alignment.Lag();
    if (!lag) return "none";
    std::snprintf(line, sizeof line, "%lld %.9g", *lag, alignment.LargestDifference(*lag));
  } else {
    throw std::runtime_error("no question " + question);
  }
  return line;
}

}  // namespace

int main(int count, char** arguments) try {
  if (count != 2) {
    std::fputs("usage: wav_difference PAIRS\n", stderr);
    return EXIT_FAILURE;
  }
  std::ifstream pairs(arguments[1]);
  if (!pairs) throw std::runtime_error(std::string(arguments[1]) + " cannot be read");
  for (std::string line; std::getline(pairs, line);) {
    std::istringstream fields(line);
    std::string question, one, other;
    if (fields >> question >> one >> other) std::printf("%s\n", answer(question, one, other).c_str());
  }
  return EXIT_SUCCESS;
} catch (const std::exception& error) {
  std::fprintf(stderr, "wav_difference: %s\n", error.what());
  return EXIT_FAILURE;
}
