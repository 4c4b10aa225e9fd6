// Tells how far renderings lie apart, for the sweeps that demand that a setting moves the output:
//
//   wav_difference PAIRS
//
// Every line of PAIRS is one question, and every line of the output its answer. A sample that is no finite
// number makes any answer "not finite".
//
// "difference FILE OTHER": the largest difference of a sample; or "rate", "channels" or "length" (in frames)
// and the values of FILE and of OTHER, where the two differ in that.
//
// "delay FILE REFERENCE": the frames by which FILE lags the first channels of REFERENCE, found where their
// samples agree exactly, and the largest difference of a sample where both have frames at that lag; "none" if
// they agree at no lag.
//
// "finite FILE": "finite" if every sample of FILE is a finite number, for a rendering that is measured
// against no other.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/wav/wav_reader.h"
#include "tests/agreement/wav_comparison.h"

namespace {

using agreement::Rendering;

Rendering read(const std::string& path) {
  standin::WavReader reader(path);
  Rendering rendering{reader.Rate(), reader.Channels(), {}};
  rendering.samples.resize(reader.Frames() * reader.Channels());
  reader.Read(rendering.samples);
  return rendering;
}

std::string answer(const std::string& question, std::istringstream& files) {
  std::string one, other;
  if (question == "finite" && files >> one) return agreement::finite_answer(read(one));
  if (question == "difference" && files >> one >> other)
    return agreement::difference_answer(read(one), read(other));
  if (question == "delay" && files >> one >> other) return agreement::delay_answer(read(one), read(other));
  throw std::runtime_error("no question \"" + question + "\" of those files");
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
    std::string question;
    if (fields >> question) std::printf("%s\n", answer(question, fields).c_str());
  }
  return EXIT_SUCCESS;
} catch (const std::exception& error) {
  std::fprintf(stderr, "wav_difference: %s\n", error.what());
  return EXIT_FAILURE;
}
