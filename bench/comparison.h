// Benchmarks come in pairs: ours, and a peer doing the same work in the same run. Only their ratio carries
// over from one machine to another. A file in this folder adds its pairs from a static initializer.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

using Body = std::function<void(benchmark::State&)>;

// Does a long piece of work once, and returns the seconds of it that count.
using Measurement = std::function<double()>;

inline constexpr double kNoGoal = 0;

template <typename Work>
struct Comparison {
  std::string name;
  Work ours;
  std::string peer_name;
  Work peer;
  double goal;  // the most that our time over the peer's should be
};

// Both register the benchmarks NAME/velmar and NAME/PEER_NAME, and a line in the table of ratios.
void compare(const Comparison<Body>& comparison);
void compare_long(const Comparison<Measurement>& comparison);

}  // namespace bench
