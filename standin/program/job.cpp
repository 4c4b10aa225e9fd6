#include "standin/program/job.h"

#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "engine/mivo_vr.h"
#include "standin/settings.h"
#include "standin/stream.h"
#include "standin/wav/wav_format.h"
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
bool IsAboutEyeTracking(const LogRecord& record) {
  return record.text.find("] SharedMemory") != std::string::npos;
}

// What the object logs under this keyword concerns the channels that it publishes for a peer alone. With no
// peer the block fills, and the object clears it and goes on: the endpoint's channels, which the file holds,
// are whole.
bool IsAboutSharing(const LogRecord& record) { return record.keyword == kAudioSharingLogKeyword; }

bool IsFatal(const LogRecord& record) {
  return record.level <= LogLevel::kError && !IsAboutSharing(record) && !IsAboutEyeTracking(record);
}

std::string WithoutLineEnd(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of("\r\n") + 1));
}

bool IsSetting(const std::string& name, const char* setting) {
  const PROPERTYKEY key = KeyOf(name), wanted = KeyOf(setting);
  return key.fmtid == wanted.fmtid && key.pid == wanted.pid;
}

// What the engine's refusal of the settings is about, where they alone tell: the extended bed serves output
// mode 15 in place of modes 10 to 13.
std::string ExtendedBedNeed(const std::vector<Assignment>& assignments) {
  int32_t mode = 0, extendedBed = 0;
  for (const auto& [name, words] : assignments) {
    if (words.empty()) continue;
    if (IsSetting(name, "output-mode")) mode = words[0];
    if (IsSetting(name, "extended-bed-enable")) extendedBed = words[0];
  }
  if (mode == 15 && !extendedBed) return "output mode 15 needs extended-bed-enable=1; ";
  if (mode >= 10 && mode <= 13 && extendedBed) return "extended-bed-enable=1 forbids output modes 10 to 13; ";
  return "";
}

// An output mode as the object logs it: "num_output_channels=2, processing_mode=3, mix_matrix_count=0".
struct LoggedMode {
  uint32_t channels = 0, mode = 0, gains = 0;
};

// The mode that follows `label` in a message, if it is there.
std::optional<LoggedMode> ModeAfter(std::string_view message, std::string_view label) {
  const size_t at = message.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string text(message.substr(at + label.size()));
  LoggedMode logged;
  if (std::sscanf(text.c_str(), "num_output_channels=%u, processing_mode=%u, mix_matrix_count=%u",
                  &logged.channels, &logged.mode, &logged.gains) != 3)
    return std::nullopt;
  return logged;
}

// Where the object logs that it took another mode than the one given, what a user is to know of it: why, and
// what renders in its place. Nothing where the mode renders as --help says: as given, or for modes 10, 11 and
// 15, folded by a built-in matrix.
std::string ModeNote(const LoggedMode& given, const LoggedMode& used) {
  const uint32_t renders = mivo_vr_output_channel_count_get(given.mode);
  const bool folds = given.mode == MIVO_VR_MODE_SPEAKER_PAIRS ||
                     given.mode == MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS ||
                     given.mode == MIVO_VR_MODE_ADVANCED_SPEAKERS;
  if (used.mode == given.mode && (used.gains == given.gains || (given.gains == 0 && folds))) return "";
  char why[160];
  if (given.gains == 0 && renders != used.channels) {
    std::snprintf(why, sizeof why, "output mode %u renders %u channels, and the endpoint has %u", given.mode,
                  renders, used.channels);
  } else if (given.channels != used.channels) {
    std::snprintf(why, sizeof why, "output mode %u is given for %u outputs%s, and the endpoint has %u",
                  given.mode, given.channels, given.gains == 0 ? " (an integer stands for 2)" : "",
                  used.channels);
  } else {
    std::snprintf(why, sizeof why,
                  "the mix matrix of output mode %u holds %u gains, where mode %u into %u outputs reads %u",
                  given.mode, given.gains, given.mode, used.channels, renders * used.channels);
  }
  std::string note = std::string("note: ") + why + ": ";
  if (used.mode == given.mode) return note + "a built-in matrix folds it into them";
  note += "mode " + std::to_string(used.mode) + " (" + std::string(OutputModeName(used.mode)) +
          ") is rendered in its place";
  return note + (used.gains ? ", folded into them by a built-in matrix" : "");
}

// Shows every line of the object's log, if asked to, and throws for the first failure. Without the log, an
// error of audio sharing, and a mode that gave way to another, are told once, as notes, when the rendering
// is done.
class LogReview {
 public:
  // `modeGiven`: whether the settings name an output mode. Without one, the object's default, stereo, gives
  // way to the plain mode of the endpoint's channels, which is no news.
  LogReview(LogListener& log, bool show, std::string need, bool modeGiven)
      : m_log(log), m_show(show), m_need(std::move(need)), m_modeGiven(modeGiven) {}

  void operator()() {
    const std::vector<LogRecord> records = m_log.Take();
    for (const LogRecord& record : records) {
      if (m_show) std::fprintf(stderr, "%s\n", WithoutLineEnd(record.text).c_str());
      TakeModeChange(record);
      if (record.level > LogLevel::kError || !IsAboutSharing(record)) continue;
      if (m_sharingErrors++ == 0) m_firstSharingError = WithoutLineEnd(record.Message());
    }
    const auto error = std::ranges::find_if(records, IsFatal);
    if (error == records.end()) return;
    const bool refused = error->Message().starts_with("mivo_vr_prepare");
    throw std::runtime_error(
        (refused ? m_need + "the engine cannot render this output mode with these channels and settings: "
                 : "the object reports: ") +
        WithoutLineEnd(error->Message()));
  }

  void ShowNote() const {
    if (m_show) return;
    if (!m_modeNote.empty()) std::fprintf(stderr, "%s\n", m_modeNote.c_str());
    if (m_sharingErrors == 0) return;
    std::fprintf(stderr,
                 "note: the object reports about audio sharing (in %zu lines; --log shows them): %s\n",
                 m_sharingErrors, m_firstSharingError.c_str());
  }

 private:
  // The object logs the mode that it was given, and then the one that it uses, at every reading of the key;
  // the first pair tells.
  void TakeModeChange(const LogRecord& record) {
    if (record.level != LogLevel::kWarning || m_modeSeen || !m_modeGiven) return;
    if (const auto given = ModeAfter(record.Message(), "Given: ")) m_given = *given;
    if (const auto used = ModeAfter(record.Message(), "In use: "); used && m_given) {
      m_modeNote = ModeNote(*m_given, *used);
      m_modeSeen = true;
    }
  }

  LogListener& m_log;
  const bool m_show;
  const std::string m_need;
  const bool m_modeGiven;
  size_t m_sharingErrors = 0;
  std::string m_firstSharingError;
  std::optional<LoggedMode> m_given;
  bool m_modeSeen = false;
  std::string m_modeNote;
};

// What the object processed, and the time that it took.
struct Work {
  uint64_t frames = 0;
  Seconds busy{};
};

// Runs on into silence for the whole latency, so that the last input frame reaches the file, and drops the
// processing's at the start, so that the files line up. What stays of the latency makes the output longer.
Work Pump(const Job& job, uint64_t latency, uint64_t dropped, WavReader& reader, Stream& stream,
          WavWriter& writer, LogReview& review) {
  const uint32_t period = job.period ? job.period : stream.DefaultPeriod();
  const uint64_t total = reader.Frames() + latency;
  std::vector<float> input(size_t{period} * reader.Channels()), output(size_t{period} * job.outputChannels);
  Progress progress(!job.showLog);
  Work work;
  for (uint64_t frame = 0; frame < total; frame += period) {
    if (job.interrupted && *job.interrupted) throw Interrupted(job.output);
    reader.Read(input);
    const Clock::time_point start = Clock::now();
    stream.ProcessPeriod(input, output);
    work.busy += Clock::now() - start;
    work.frames += period;
    review();

    const uint64_t end = std::min<uint64_t>(period, total - frame);
    const uint64_t begin = std::min(end, dropped - std::min(dropped, frame));
    writer.Write(std::span(output).subspan(begin * job.outputChannels, (end - begin) * job.outputChannels));
    progress.Show(frame, total);
  }
  return work;
}

void Assign(Endpoint& endpoint, const std::vector<Assignment>& assignments) {
  for (const auto& [name, words] : assignments) {
    if (words.size() == 1) {
      endpoint.Set(name, words[0]);
    } else {
      endpoint.SetRecord(name, words);
    }
  }
}

// Whether the object takes the input's rate and channels, which are those of the file.
bool TakesTheInput(const Stream& stream, const StreamFormat& format) {
  const auto input = MediaType(FloatFormat(format.rate, format.inputChannels, format.inputMask));
  const auto output = MediaType(FloatFormat(format.rate, format.outputChannels, format.outputMask));
  ComPtr<IAudioMediaType> offer;
  return stream.Object().IsInputFormatSupported(output.Get(), input.Get(), offer.Put()) == S_OK;
}

// A refusal of the input's format is about the file, and names it, as every error about the file does.
void Lock(Stream& stream, const StreamFormat& format, const std::filesystem::path& input) {
  try {
    stream.Lock(format);
  } catch (const std::runtime_error& error) {
    if (TakesTheInput(stream, format)) throw;
    throw FileError(input, error.what());
  }
}

// With this form the lock reads every setting; the third learns of "disable-sysfx" only when it changes.
constexpr InitForm kForm = InitForm::kSecond;

// The object tells one latency, audio sharing's delay included, and the endpoint plays that delay: the file
// keeps it, and is longer by it, and loses the processing's alone. An object with the same settings, sharing
// off, tells that one; nothing, if the job does not name sharing. Its log is left out, as the rendering's
// repeats it.
std::optional<uint32_t> LatencyWithoutSharing(Host& host, const Job& job, const StreamFormat& format) {
  constexpr char kSharing[] = "audio-sharing-enable";
  if (std::ranges::none_of(job.assignments,
                           [&](const Assignment& setting) { return setting.name == kSharing; }))
    return std::nullopt;
  Endpoint endpoint(host, job.headphones ? Headphones : Speakers);
  Assign(endpoint, job.assignments);
  endpoint.Set(kSharing, 0);
  uint32_t latency = 0;
  {
    Stream stream(endpoint, kForm);
    Lock(stream, format, job.input);
    latency = stream.LatencyFrames();
  }
  host.Log().Take();
  return latency;
}

// How many times as fast as real time the object processed its audio: to three digits from 1 on, to the
// hundredth below it, and to at least the whole number.
std::string Speed(uint32_t rate, const Work& work) {
  if (work.busy.count() <= 0) return "too short to time";
  const double times = static_cast<double>(work.frames) / rate / work.busy.count();
  const int decimals = times >= 100 ? 0 : times >= 10 ? 1 : 2;
  char text[48];
  std::snprintf(text, sizeof text, "%.*f times real time", decimals, times);
  return text;
}

// `latency`: of the locked stream, audio sharing's delay included; the object tells it only while locked.
std::string Summary(const Stream& stream, uint64_t frames, uint32_t latency, uint32_t kept,
                    const Work& work) {
  const StreamFormat& format = stream.Format();
  const double seconds = static_cast<double>(frames) / format.rate;
  char sharing[64] = "";
  if (kept) std::snprintf(sharing, sizeof sharing, ", of which audio sharing's %u stay in the output", kept);
  char line[224];
  std::snprintf(line, sizeof line, "%u Hz, %u to %u channels, %.1f s; latency %u frames (%.1f ms)%s; %s",
                format.rate, format.inputChannels, format.outputChannels, seconds, latency,
                1000.0 * latency / format.rate, sharing, Speed(format.rate, work).c_str());
  return line;
}

// Windows' short names of the speakers of a mask, in the order of its bits.
std::string SpeakerNames(uint32_t mask) {
  constexpr const char* kNames[] = {"FL", "FR", "FC", "LFE", "BL",  "BR",  "FLC", "FRC", "BC",
                                    "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};
  std::string names;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if ((mask >> bit & 1) == 0) continue;
    if (!names.empty()) names += ' ';
    names += bit < std::size(kNames) ? kNames[bit] : "bit " + std::to_string(bit);
  }
  return names.empty() ? "none" : names;
}

// The object reads no mask but that of Windows' 7.1, whose surround pairs it puts into the engine's order, so
// a file must hold the layout that Windows assumes for its channel count. Of 5.1 the engine has one surround
// pair, and takes it from the back or from the side alike. Other channel counts are the object's to refuse.
void RefuseOtherSpeakers(const WavReader& reader, const std::filesystem::path& path) {
  constexpr uint32_t kSideFiveOne = 0x60F, kCounts[] = {1, 2, 4, 6, 8};
  const uint32_t channels = reader.Channels(), mask = reader.ChannelMask();
  if (ChannelMask(channels) == 0 || mask == ChannelMask(channels)) return;
  if (channels == 6 && mask == kSideFiveOne) return;
  std::string taken;
  for (const uint32_t count : kCounts) {
    taken += (taken.empty() ? "" : "; ") + SpeakerNames(ChannelMask(count));
    if (count == 6) taken += " or " + SpeakerNames(kSideFiveOne);
  }
  throw FileError(path, "the file names the speakers " + SpeakerNames(mask) +
                            ", which are none of the layouts that the object takes: " + taken);
}

}  // namespace

std::string Render(const Job& job) {
  std::optional<WavReader> reader(job.input);
  RefuseOtherSpeakers(*reader, job.input);
  Host host(job.showLog ? LogLevel::kInfo : LogLevel::kWarning);
  const StreamFormat format{.rate = reader->Rate(),
                            .inputChannels = reader->Channels(),
                            .outputChannels = job.outputChannels,
                            .inputMask = reader->ChannelMask()};
  const std::optional<uint32_t> unshared = LatencyWithoutSharing(host, job, format);
  Endpoint endpoint(host, job.headphones ? Headphones : Speakers);
  Assign(endpoint, job.assignments);
  Stream stream(endpoint, kForm);
  Lock(stream, format, job.input);
  LogReview review(host.Log(), job.showLog, ExtendedBedNeed(job.assignments),
                   std::ranges::any_of(job.assignments, [](const Assignment& setting) {
                     return IsSetting(setting.name, "output-mode");
                   }));
  review();

  const uint64_t frames = reader->Frames();
  const uint32_t latency = stream.LatencyFrames();
  const uint32_t processing = std::min(latency, unshared.value_or(latency));
  WavWriter writer(job.output, reader->Rate(), job.outputChannels, frames + (latency - processing));
  // Told once the rendering is under way: a run that stops before has only its error to tell.
  if (reader->SizeWasMissing()) {
    std::fprintf(stderr, "note: %s: the data chunk gives no size; read as the %llu frames up to %s\n",
                 PathText(job.input).c_str(), static_cast<unsigned long long>(reader->Frames()),
                 reader->SamplesEnd().c_str());
  }
  const Work work = Pump(job, latency, processing, *reader, stream, writer, review);
  stream.Unlock();
  review();
  reader.reset();  // the output may replace it
  writer.Commit();
  review.ShowNote();
  return Summary(stream, frames, latency, latency - processing, work);
}

}  // namespace standin
