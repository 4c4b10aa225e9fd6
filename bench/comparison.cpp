// The benchmark program: runs what the other files registered, then prints the table of ratios.
#include "bench/comparison.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace bench {
namespace {

constexpr int kLongRepetitions = 7;

struct Row {
  std::string name;
  std::string peer_name;
  double goal;

  // These two names serve both to register the benchmarks and to find their times in print_row, so
  // they must be built the same way in both places. A row "block/dearest" with the peer "duration"
  // gives "block/dearest/velmar" and "block/dearest/duration".
  std::string ours() const { return name + "/velmar"; }
  std::string peer() const { return name + "/" + peer_name; }
};

// A static inside a function, because other files add rows from their static initializers, whose
// order across files is not fixed. A vector at namespace scope might not be constructed yet.
std::vector<Row>& rows() {
  static std::vector<Row> all;
  return all;
}

// The unit changes at 10000 of the smaller one: 9999 ns prints as "9999.0 ns", and 10000 ns as
// "10.0 us".
std::string duration_text(double ns) {
  const auto [divisor, unit] = ns < 1e4   ? std::pair{1e0, "ns"}
                               : ns < 1e7 ? std::pair{1e3, "us"}
                                          : std::pair{1e6, "ms"};
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", ns / divisor, unit);
  return text;
}

void register_long(const std::string& name, const Measurement& measure) {
  const Body body = [=](benchmark::State& state) {
    // Only the seconds that measure returns are counted, so its own preparation stays out of the
    // result. With one iteration per repetition, each repetition calls it once.
    for (auto _ : state) state.SetIterationTime(measure());
  };
  benchmark::RegisterBenchmark(name.c_str(), body)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(kLongRepetitions);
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
        // The accumulated time is in seconds over all iterations: 0.5 s over 1000 iterations gives
        // 500000 ns. The summary runs that repetitions add, such as the mean, fail the test above
        // and are skipped.
        const double ns = 1e9 * run.real_accumulated_time / static_cast<double>(run.iterations);
        // The function name lacks the suffixes that the library appends for options, so it matches
        // the names in Row. The first run inserts its time, and later ones can only lower it.
        double& best = best_ns_.try_emplace(run.run_name.function_name, ns).first->second;
        best = std::min(best, ns);
      }
    }
  }

  void Finalize() override {
    std::printf("\n%-32s %10s  %-10s %10s %7s %6s\n", "benchmark", "ours", "peer", "peer's", "ratio", "goal");
    for (const Row& row : rows()) print_row(row);
  }

  bool failed() const { return failed_; }

 private:
  void print_row(const Row& row) const {
    const auto ours = best_ns_.find(row.ours()), peer = best_ns_.find(row.peer());
    // A filter on the command line may run just one of the pair, and then there is no ratio to
    // print.
    if (ours == best_ns_.end() || peer == best_ns_.end()) return;
    const double ratio = ours->second / peer->second;
    std::printf("%-32s %10s  %-10s %10s %7.3f", row.name.c_str(), duration_text(ours->second).c_str(),
                row.peer_name.c_str(), duration_text(peer->second).c_str(), ratio);
    // With a goal of 0.2, a ratio of 0.25 is marked as missed and 0.2 is not. A missed goal does
    // not change the exit code.
    if (row.goal != kNoGoal) std::printf(" %6.2f%s", row.goal, ratio > row.goal ? "  missed" : "");
    std::printf("\n");
  }

  std::map<std::string, double> best_ns_;
  bool failed_ = false;
};

}  // namespace

void compare(const Comparison<Body>& comparison) {
  // The reference is good only until the next row is added, as the vector may then move its
  // contents. Both registrations are done before that.
  const Row& row = rows().emplace_back(Row{comparison.name, comparison.peer_name, comparison.goal});
  benchmark::RegisterBenchmark(row.ours().c_str(), comparison.ours)->UseRealTime();
  benchmark::RegisterBenchmark(row.peer().c_str(), comparison.peer)->UseRealTime();
}

void compare_long(const Comparison<Measurement>& comparison) {
  const Row& row = rows().emplace_back(Row{comparison.name, comparison.peer_name, comparison.goal});
  register_long(row.ours(), comparison.ours);
  register_long(row.peer(), comparison.peer);
}

}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  const size_t matched = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A filter that matches nothing counts as a failure, as does any benchmark that reported an
  // error.
  return matched == 0 || reporter.failed() ? 1 : 0;
}
