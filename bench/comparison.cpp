// The benchmark program: runs what the other files registered, then prints the table of ratios.
#include "bench/comparison.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace bench {
namespace {

std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> all;
  return all;
}

std::string our_benchmark(const Comparison& comparison) { return comparison.name + "/velmar"; }
std::string peer_benchmark(const Comparison& comparison) {
  return comparison.name + "/" + comparison.peer_name;
}

// Keeps each benchmark's best repetition: whatever else runs on the machine can only add time.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    PrintBasicContext(&GetErrorStream(), context);
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        failed_ = true;
      } else if (run.run_type == Run::RT_Iteration) {
        const double ns = 1e9 * run.real_accumulated_time / static_cast<double>(run.iterations);
        double& best = best_ns_.try_emplace(run.run_name.function_name, ns).first->second;
        best = std::min(best, ns);
      }
    }
  }

  void Finalize() override {
    std::printf("\n%-28s %14s  %-8s %14s %7s %6s\n", "benchmark", "ours, ns", "peer", "peer's, ns", "ratio",
                "goal");
    for (const Comparison& comparison : comparisons()) print_row(comparison);
  }

  bool failed() const { return failed_; }

 private:
  void print_row(const Comparison& comparison) const {
    const auto ours = best_ns_.find(our_benchmark(comparison)),
               peer = best_ns_.find(peer_benchmark(comparison));
    if (ours == best_ns_.end() || peer == best_ns_.end()) return;
    const double ratio = ours->second / peer->second;
    std::printf("%-28s %14.1f  %-8s %14.1f %7.2f %6.2f%s\n", comparison.name.c_str(), ours->second,
                comparison.peer_name.c_str(), peer->second, ratio, comparison.goal,
                ratio > comparison.goal ? "  missed" : "");
  }

  std::map<std::string, double> best_ns_;
  bool failed_ = false;
};

}  // namespace

void compare(const Comparison& comparison) {
  comparisons().push_back(comparison);
  benchmark::RegisterBenchmark(our_benchmark(comparison).c_str(), comparison.ours)->UseRealTime();
  benchmark::RegisterBenchmark(peer_benchmark(comparison).c_str(), comparison.peer)->UseRealTime();
}

}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  const size_t matched = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return matched == 0 || reporter.failed() ? 1 : 0;
}
