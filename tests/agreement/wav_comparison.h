// How far two renderings lie apart, as wav_difference tells it. A sample that is not a finite number makes
// every measure infinite, and every answer "not finite": a rendering of NaNs must never pass for the one that
// it replaced, nor a rendering of another shape be measured as if it were of the same.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace agreement {

struct Rendering {
  uint32_t rate = 0, channels = 0;
  std::vector<float> samples;  // interleaved
  size_t frames() const { return samples.size() / channels; }
  bool finite() const {
    return std::ranges::all_of(samples, [](float sample) { return std::isfinite(sample); });
  }
};

// The largest difference of a sample, or infinity if the two differ in rate, channels or length.
inline double largest_difference(const Rendering& one, const Rendering& other) {
  if (one.rate != other.rate || one.channels != other.channels ||
      one.samples.size() != other.samples.size() || !one.finite() || !other.finite())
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

  // Where both have frames at `lag`; infinity if either holds a sample that is not finite, wherever it lies.
  double LargestDifference(long long lag) const {
    if (!file.finite() || !reference.finite()) return INFINITY;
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

// "finite" or "not finite": whether every sample of a rendering is a finite number.
inline std::string finite_answer(const Rendering& rendering) {
  return rendering.finite() ? "finite" : "not finite";
}

// The answer to "difference": "not finite" if either holds a sample that is not finite; else "rate",
// "channels" or "length" (in frames), each with the value of `one` and of `other`, where the two differ in
// it; else the largest difference of a sample.
inline std::string difference_answer(const Rendering& one, const Rendering& other) {
  char line[64];
  if (!one.finite() || !other.finite()) return "not finite";
  if (one.rate != other.rate) {
    std::snprintf(line, sizeof line, "rate %u %u", one.rate, other.rate);
  } else if (one.channels != other.channels) {
    std::snprintf(line, sizeof line, "channels %u %u", one.channels, other.channels);
  } else if (one.frames() != other.frames()) {
    std::snprintf(line, sizeof line, "length %zu %zu", one.frames(), other.frames());
  } else {
    std::snprintf(line, sizeof line, "%.9g", largest_difference(one, other));
  }
  return line;
}

// The answer to "delay": "not finite" if either holds a sample that is not finite, as a NaN agrees with
// nothing and so may hide the lag; "none" if they agree at no lag; else the lag and the largest difference
// there.
inline std::string delay_answer(const Rendering& file, const Rendering& reference) {
  if (!file.finite() || !reference.finite()) return "not finite";
  const Alignment alignment{file, reference};
  const std::optional<long long> lag = alignment.Lag();
  if (!lag) return "none";
  char line[64];
  std::snprintf(line, sizeof line, "%lld %.9g", *lag, alignment.LargestDifference(*lag));
  return line;
}

}  // namespace agreement
