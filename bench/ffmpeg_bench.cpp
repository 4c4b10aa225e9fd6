// A minute of audio through the engine, against the chain of ffmpeg's filters that comes closest.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/comparison.h"
#include "bench/workload.h"

namespace bench {
namespace {

constexpr double kSeconds = 60;
constexpr uint32_t kRate = 48000;

// The programme as a file of raw floats, for as long as the object lives.
class RawFile {
 public:
  explicit RawFile(uint32_t channels)
      : path_(std::filesystem::temp_directory_path() / "velmar-bench-XXXXXX") {
    // mkstemp creates the file and writes its final name over the X's in path_. Only the name is
    // needed, so the descriptor is closed at once.
    close(mkstemp(path_.data()));
    test::Engine engine;
    const test::Signal samples = Player(engine, programme(channels)).interleaved();
    std::ofstream file(path_, std::ios::binary);
    // Counts floats over all channels, not frames: stereo takes 60 * 48000 * 2 = 5760000. The same
    // samples are written repeatedly, and the last write is cut to what is left.
    for (auto left = static_cast<size_t>(kSeconds * kRate) * channels; left > 0;) {
      const size_t count = std::min(left, samples.size());
      file.write(reinterpret_cast<const char*>(samples.data()),
                 static_cast<std::streamsize>(count * sizeof(float)));
      left -= count;
    }
  }
  ~RawFile() { std::filesystem::remove(path_); }
  // A copy would remove the same file a second time, or while the other object still needs it.
  RawFile(const RawFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// User plus system time of all children that have ended and been waited for. The sum only grows
// during the process, so one command's cost is the difference of two readings.
double children_seconds() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](timeval time) {
    return static_cast<double>(time.tv_sec) + 1e-6 * static_cast<double>(time.tv_usec);
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ffmpeg_seconds(const RawFile& file, uint32_t channels, const std::string& filters) {
  // The path travels in the environment and is quoted in the command, so the shell does not split
  // or expand it.
  setenv("VELMAR_BENCH_INPUT", file.path().c_str(), 1);
  // Any channel count but 2 is declared as 5.1, so only 2 and 6 describe the file correctly.
  const std::string command = "ffmpeg -nostdin -v error -filter_threads 1 -f f32le -ar " +
                              std::to_string(kRate) + " -ch_layout " + (channels == 2 ? "stereo" : "5.1") +
                              " -i \"$VELMAR_BENCH_INPUT\" -af '" + filters + "' -c:a pcm_f32le -f null -";
  const double before = children_seconds();
  // system waits for the command to end, so the second reading includes its time.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return children_seconds() - before;
}

void compare_with_ffmpeg(const std::string& name, const std::function<Setup()>& setup, uint32_t channels,
                         const std::string& filters, double goal) {
  const auto peer = [=] {
    const RawFile file(channels);
    // The anull filter passes audio through unchanged, so its run costs only start-up, reading and
    // writing. Taking it off leaves the filters' share: 5 s less 1 s counts as 4 s.
    return ffmpeg_seconds(file, channels, filters) - ffmpeg_seconds(file, channels, "anull");
  };
  compare_long({"minute/" + name, [=] { return cost(setup(), channels, kSeconds); }, "ffmpeg", peer, goal});
}

[[maybe_unused]] const bool kRegistered = [] {
  // ffmpeg needs the SOFA file at this path. Without it the command fails and ffmpeg_seconds
  // throws.
  const std::string binaural =
      "sofalizer=sofa=/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa:type=freq,alimiter";
  // The last argument is the highest ratio wanted: 1.0 / 5 asks the engine to take at most a fifth
  // of the filters' time.
  compare_with_ffmpeg(
      "stereo_dynamics", full_dynamics, 2,
      "dynaudnorm,dialoguenhance,pan=stereo|c0=c0+0.707*c2|c1=c1+0.707*c2,superequalizer,mcompand,alimiter",
      1.0 / 5);
  compare_with_ffmpeg(
      "5.1_to_headphones", [] { return headphones(true, true); }, 6, "dynaudnorm," + binaural, 1.0 / 2);
  compare_with_ffmpeg(
      "upmix_to_headphones", [] { return headphones(false, true); }, 2, "surround," + binaural, 1.0 / 3);
  return true;
}();

}  // namespace
}  // namespace bench
