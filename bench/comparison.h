// Benchmarks come in pairs: ours, and a peer doing the same work in the same run. Only their ratio carries
// over from one machine to another. A file in this folder adds its pairs from a static initializer.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

// Timed by the wall clock, so a peer may be another process.
using Body = std::function<void(benchmark::State&)>;

struct Comparison {
  std::string name;
  Body ours;
  std::string peer_name;
  Body peer;
  double goal;  // the most that our time over the peer's should be
};

// Registers the benchmarks NAME/velmar and NAME/PEER_NAME, and a line in the table of ratios.
void compare(const Comparison& comparison);

}  // namespace bench
