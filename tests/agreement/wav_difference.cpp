// Tells how far renderings lie apart, for the sweeps that demand that a setting moves the output:
//
//   wav_difference PAIRS
//
// Every line of PAIRS is one question, and every line of the output its answer.
//
// "difference FILE OTHER": the largest difference of a sample, or "inf" if the two differ in rate, channels
// or length.
//
// "delay FILE REFERENCE": the frames by which FILE lags the first channels of REFERENCE, found where their
// samples agree exactly, and the largest difference of a sample where both have frames at that lag; "none" if
// they agree at no lag.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin/wav/wav_reader.h"

namespace {

struct Rendering {
  uint32_t rate = 0, channels = 0;
  std::vector<float> samples;
  size_t frames() const { return samples.size() / channels; }
};

Rendering read(const std::string& path) {
  standin::WavReader reader(path);
  Rendering rendering{reader.Rate(), reader.Channels(), {}};
  rendering.samples.resize(reader.Frames() * reader.Channels());
  reader.Read(rendering.samples);
  return rendering;
}

double largest_difference(const Rendering& one, const Rendering& other) {
  if (one.rate != other.rate || one.channels != other.channels || one.samples.size() != other.samples.size())
    return INFINITY;
  double largest = 0;
  for (size_t i = 0; i < one.samples.size(); ++i)
    largest = std::max(largest, std::abs(double{one.samples[i]} - double{other.samples[i]}));
  return largest;
}

// Compares `file` from frame `from` with `reference` from frame `at`, over the channels of `file`.
struct Alignment {
  const Rendering& file;
  const Rendering& reference;

  bool Same(size_t from, size_t at, size_t frames) const {
    for (size_t frame = 0; frame < frames; ++frame)
      for (size_t channel = 0; channel < file.channels; ++channel)
        if (file.samples[(from + frame) * file.channels + channel] !=
            reference.samples[(at + frame) * reference.channels + channel])
          return false;
    return true;
  }

  // The first frame of a rendering where a sample of its first `channels` is not zero.
  static std::optional<size_t> Onset(const Rendering& rendering, uint32_t channels) {
    for (size_t frame = 0; frame < rendering.frames(); ++frame)
      for (size_t channel = 0; channel < channels; ++channel)
        if (rendering.samples[frame * rendering.channels + channel] != 0) return frame;
    return std::nullopt;
  }

  // The lag at which a stretch after the onset of one of the two is found in the other.
  std::optional<long long> Lag() const {
    constexpr size_t kStretch = 4096;
    if (file.rate != reference.rate || file.channels > reference.channels) return std::nullopt;
    const std::optional<size_t> heard = Onset(reference, file.channels), played = Onset(file, file.channels);
    if (!heard || !played) return std::nullopt;
    const size_t stretch = std::min({kStretch, reference.frames() - *heard, file.frames() - *played});
    for (size_t from = 0; from + stretch <= file.frames(); ++from)
      if (Same(from, *heard, stretch)) return static_cast<long long>(from) - static_cast<long long>(*heard);
    for (size_t at = 0; at + stretch <= reference.frames(); ++at)
      if (Same(*played, at, stretch)) return static_cast<long long>(*played) - static_cast<long long>(at);
    return std::nullopt;
  }

  double LargestDifference(long long lag) const {
    double largest = 0;
    for (size_t frame = 0; frame < file.frames(); ++frame) {
      const long long at = static_cast<long long>(frame) - lag;
      if (at < 0 || at >= static_cast<long long>(reference.frames())) continue;
      for (size_t channel = 0; channel < file.channels; ++channel)
        largest = std::max(largest, std::abs(double{file.samples[frame * file.channels + channel]} -
                                             double{reference.samples[at * reference.channels + channel]}));
    }
    return largest;
  }
};

std::string answer(const std::string& question, const std::string& one, const std::string& other) {
  char line[64];
  if (question == "difference") {
    std::snprintf(line, sizeof line, "%.9g", largest_difference(read(one), read(other)));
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
