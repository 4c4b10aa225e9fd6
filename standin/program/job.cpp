#include "standin/program/job.h"

#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "standin/stream.h"
#include "standin/wav/wav_reader.h"
#include "standin/wav/wav_writer.h"

namespace standin {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// A percentage that stays on one line of a terminal, and leaves nothing behind.
class Progress {
 public:
  explicit Progress(bool wanted) : m_shown(wanted && _isatty(_fileno(stderr))) {}
  ~Progress() {
    if (m_shown) std::fputs("\r    \r", stderr);
  }

  void Show(uint64_t done, uint64_t total) {
    const auto percent = static_cast<int>(100 * done / total);
    if (m_shown && std::exchange(m_percent, percent) != percent) std::fprintf(stderr, "\r%3d%%", percent);
  }

 private:
  const bool m_shown;
  int m_percent = -1;
};

// Only a service may create the global shared memory for eye tracking, and a file is rendered without it.
bool IsFatal(const LogRecord& record) {
  return record.level <= LogLevel::kError && record.text.find("] SharedMemory") == std::string::npos;
}

std::string WithoutLineEnd(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of("\r\n") + 1));
}

void ReviewLog(LogListener& log, bool show) {
  const std::vector<LogRecord> records = log.Take();
  for (const LogRecord& record : records) {
    if (show) std::fprintf(stderr, "%s\n", WithoutLineEnd(record.text).c_str());
  }
  const auto error = std::ranges::find_if(records, IsFatal);
  if (error == records.end()) return;
  const bool refused = error->Message().starts_with("mivo_vr_prepare");
  throw std::runtime_error(
      (refused ? "the engine cannot render this output mode with these channels and settings: "
               : "the object reports: ") +
      WithoutLineEnd(error->Message()));
}

// Runs on into silence for the latency and drops as much at the start, so that the files line up.
// Returns the time that the object took.
Seconds Pump(const Job& job, WavReader& reader, Stream& stream, WavWriter& writer, LogListener& log) {
  const uint32_t period = job.period ? job.period : stream.DefaultPeriod();
  const uint64_t latency = stream.LatencyFrames(), total = reader.Frames() + latency;
  std::vector<float> input(size_t{period} * reader.Channels()), output(size_t{period} * job.outputChannels);
  Progress progress(!job.showLog);
  Seconds busy{};
  for (uint64_t frame = 0; frame < total; frame += period) {
    reader.Read(input);
    const Clock::time_point start = Clock::now();
    stream.ProcessPeriod(input, output);
    busy += Clock::now() - start;
    ReviewLog(log, job.showLog);

    const uint64_t end = std::min<uint64_t>(period, total - frame);
    const uint64_t begin = std::min(end, latency - std::min(latency, frame));
    writer.Write(std::span(output).subspan(begin * job.outputChannels, (end - begin) * job.outputChannels));
    progress.Show(frame, total);
  }
  return busy;
}

// `latency`: of the locked stream, audio sharing's delay included; the object tells it only while locked.
std::string Summary(const Stream& stream, uint64_t frames, uint32_t latency, Seconds busy) {
  const StreamFormat& format = stream.Format();
  const double seconds = static_cast<double>(frames) / format.rate;
  char line[160];
  std::snprintf(line, sizeof line,
                "%u Hz, %u to %u channels, %.1f s; latency %u frames (%.1f ms); %.0f times real time",
                format.rate, format.inputChannels, format.outputChannels, seconds, latency,
                1000.0 * latency / format.rate, seconds / std::max(busy.count(), 1e-6));
  return line;
}

}  // namespace

std::string Render(const Job& job) {
  std::optional<WavReader> reader(job.input);
  Host host(job.showLog ? LogLevel::kInfo : LogLevel::kError);
  Endpoint endpoint(host, job.headphones ? Headphones : Speakers);
  for (const auto& [name, words] : job.assignments) {
    if (words.size() == 1) {
      endpoint.Set(name, words[0]);
    } else {
      endpoint.SetRecord(name, words);
    }
  }
  // With this form the lock reads every setting; the third learns of "disable-sysfx" only when it changes.
  Stream stream(endpoint, InitForm::kSecond);
  stream.Lock({.rate = reader->Rate(),
               .inputChannels = reader->Channels(),
               .outputChannels = job.outputChannels,
               .inputMask = reader->ChannelMask()});
  ReviewLog(host.Log(), job.showLog);

  const uint64_t frames = reader->Frames();
  const uint32_t latency = stream.LatencyFrames();
  WavWriter writer(job.output, reader->Rate(), job.outputChannels, frames);
  const Seconds busy = Pump(job, *reader, stream, writer, host.Log());
  stream.Unlock();
  ReviewLog(host.Log(), job.showLog);
  reader.reset();  // the output may replace it
  writer.Commit();
  return Summary(stream, frames, latency, busy);
}

}  // namespace standin
