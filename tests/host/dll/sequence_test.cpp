// Sequences of states and events, sent to the DLL as the audio engine and a control panel would, and checked
// after every call against what the object was given: the input, mixed and delayed, and the delay that it
// reports.
//
// Sequences.Random runs seeds 1 to 48, shared out among its shards (1 to 8 on the emulated build). More, or
// other, seeds:
//   VELMAR_SEQUENCE_SEEDS=5000 PRESETS=windows-x64 scripts/test 'windows-x64/.*Sequences.Random'
//   VELMAR_SEQUENCE_SEEDS=7000-7999 ...  (a range; a failing seed prints the command that runs it alone)
// StateMachine takes the object into each of its states and sends each event there, at every rate.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>

#include "engine/mivo_vr.h"
#include "tests/host/dll/dll_test.h"

namespace test {
namespace {

constexpr uint32_t kRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};
constexpr float kUnwritten = NAN;
constexpr float kQuiet = -120;     // dBFS
constexpr float kNoLevel = -400;   // dB: below anything measured, where there is nothing to measure
constexpr float kClickBound = 20;  // dB that a change may add to the steady energy above 10 kHz

// ---- What is sent ----

// The settings of a lock. The output mode is a record of mode, rendered channels and no matrix.
struct Opening {
  uint32_t rate = 48000;
  EndpointFormFactor formFactor = Speakers;
  uint32_t inputs = 6, outputs = 2;
  bool harmonicBass = false;
  std::vector<int32_t> outputMode = {MIVO_VR_MODE_STEREO, 2, 0};
  bool sharing = false;
  int32_t sharingMs = 0;
  bool bypass = false;
  bool passedThrough = false;  // a stream in raw mode, which the object passes untouched from its lock
};

struct Step {
  enum Kind : uint8_t { kCall, kSet, kRecord, kRelock } kind = kCall;
  uint32_t frames = 0;
  APO_BUFFER_FLAGS flags = BUFFER_VALID;
  std::string name;
  int32_t value = 0;
  std::vector<int32_t> words;
};

// The input is a 1 kHz tone at -20 dBFS in every channel for its first `toneFrames`, and silence after them.
struct Sequence {
  Opening opening;
  std::vector<Step> steps;
  size_t toneFrames = 0;
};

std::string Words(const std::vector<int32_t>& words) {
  std::string text;
  for (const int32_t word : words) text += (text.empty() ? "" : ",") + std::to_string(word);
  return text;
}

std::string Describe(const Sequence& sequence) {
  const Opening& o = sequence.opening;
  std::ostringstream text;
  text << "lock " << o.rate << " Hz, " << (o.formFactor == Headphones ? "headphones" : "speakers") << ", "
       << o.inputs << " in, " << o.outputs << " out, harmonic bass " << o.harmonicBass << ", output-mode "
       << Words(o.outputMode) << ", audio sharing " << o.sharing << " at " << o.sharingMs << " ms, bypass "
       << o.bypass << (o.passedThrough ? ", in raw mode" : "") << "; the tone ends at frame "
       << sequence.toneFrames << "\n";
  size_t frame = 0;
  for (size_t i = 0; i < sequence.steps.size(); ++i) {
    const Step& step = sequence.steps[i];
    if (step.kind != Step::kCall) {
      text << "  at " << frame << ": ";
      if (step.kind == Step::kSet) text << step.name << " = " << step.value << "\n";
      if (step.kind == Step::kRecord) text << step.name << " = " << Words(step.words) << "\n";
      if (step.kind == Step::kRelock) text << "unlock and lock again\n";
      continue;
    }
    // Runs of valid calls in one line.
    size_t last = i, frames = 0;
    while (last < sequence.steps.size() && sequence.steps[last].kind == Step::kCall &&
           (sequence.steps[last].flags == step.flags)) {
      frames += sequence.steps[last++].frames;
    }
    text << "  at " << frame << ": " << last - i << " call(s) of " << frames << " frames"
         << (step.flags == BUFFER_SILENT    ? " flagged silent"
             : step.flags == BUFFER_INVALID ? " flagged invalid"
                                            : "");
    if (last - i <= 8) {
      text << " (";
      for (size_t k = i; k < last; ++k) text << (k > i ? " " : "") << sequence.steps[k].frames;
      text << ")";
    }
    text << "\n";
    frame += frames;
    i = last - 1;
  }
  return text.str();
}

// ---- What the keys make of the path, by the published figures ----

struct Model {
  uint32_t rate = 48000, inputs = 2, outputs = 2;
  bool harmonicBass = false, harmonicBassKey = false;
  bool passedThrough = false;
  bool bypass = false, sysfx = false, spatial = false, stereoSwitch = false, sharingEnabled = false;
  int32_t sharingMs = 0, mode = MIVO_VR_MODE_STEREO;
  uint32_t channels = 2;  // rendered, of the output-mode record

  explicit Model(const Opening& o)
      : rate(o.rate),
        inputs(o.inputs),
        outputs(o.outputs),
        harmonicBass(o.harmonicBass),
        harmonicBassKey(o.harmonicBass),
        passedThrough(o.passedThrough),
        bypass(o.bypass),
        sharingEnabled(o.sharing),
        sharingMs(o.sharingMs),
        mode(o.outputMode[0]),
        channels(static_cast<uint32_t>(o.outputMode[1])) {}

  void Apply(const Step& step) {
    const std::string& name = step.name;
    const bool on = step.value != 0;
    if (name == "bypass") bypass = on;
    if (name == "disable-sysfx") sysfx = on;
    if (name == "spatial-enable") spatial = on;
    if (name == "stereo-input-switch") stereoSwitch = on;
    if (name == "audio-sharing-enable") sharingEnabled = on;
    if (name == "audio-sharing-latency") sharingMs = std::clamp(step.value, 0, 800);
    if (name == "harmonic-bass-enable") harmonicBassKey = on;
    if (name == "output-mode") {
      mode = step.kind == Step::kRecord ? step.words[0] : step.value;
      channels = step.kind == Step::kRecord ? static_cast<uint32_t>(step.words[1]) : 2;
    }
    if (step.kind == Step::kRelock) harmonicBass = harmonicBassKey;
  }

  // A stream passed untouched is one bypassed from its lock on, without delay, and nothing changes that.
  bool Bypassed() const { return bypass || sysfx || passedThrough; }
  // Stereo input held in mode 1 cannot feed ten channels, which no built-in matrix renders.
  bool Sharing() const {
    return !passedThrough && sharingEnabled && !spatial && channels > outputs &&
           !(stereoSwitch && inputs == 2 && channels == 10);
  }
  // The engine is built without the extended bed, so it renders nothing in mode 15.
  bool Refused() const {
    return !passedThrough && (stereoSwitch && inputs == 2 ? MIVO_VR_MODE_STEREO : mode) == 15;
  }
  uint32_t Block() const { return rate <= 48000 ? 256 : rate <= 96000 ? 512 : 1024; }
  uint32_t Fade() const { return 4 * Block(); }
  // Latency and one block, four blocks of harmonic bass, and the delay of audio sharing.
  uint32_t Delay() const {
    if (passedThrough) return 0;
    const uint32_t sharing = Sharing() ? static_cast<uint32_t>(uint64_t{rate} * sharingMs / 1000) : 0;
    return 3 * Block() + (harmonicBass ? 4 * Block() : 0) + sharing;
  }
  // What makes the path restart: where it renders, with what delay, and whether at all.
  auto Path() const { return std::tuple(Sharing(), Sharing() ? channels : 0, Delay(), Refused()); }
};

// ---- Measures of the output ----

// Energy above 10 kHz, all channels together, as the mean power of the 5 ms that end at each frame, in dB:
// an eighth-order Butterworth high-pass, which takes the 1 kHz tone down by 160 dB.
std::vector<float> HighsEnvelope(const Signal& output, uint32_t channels, uint32_t rate) {
  const size_t frames = output.size() / channels;
  std::vector<double> power(frames, 0.0);
  const double w = 2 * std::numbers::pi * 10000 / rate;
  for (uint32_t c = 0; c < channels; ++c) {
    std::vector<double> x(frames);
    for (size_t f = 0; f < frames; ++f) x[f] = output[f * channels + c];
    for (int section = 0; section < 4; ++section) {
      const double q = 1 / (2 * std::sin((2 * section + 1) * std::numbers::pi / 16));
      const double alpha = std::sin(w) / (2 * q), cosine = std::cos(w), a0 = 1 + alpha;
      const double b0 = (1 + cosine) / 2 / a0, b1 = -(1 + cosine) / a0, a1 = -2 * cosine / a0,
                   a2 = (1 - alpha) / a0;
      double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      for (double& sample : x) {
        const double y = b0 * sample + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = sample, y2 = y1, y1 = y;
        sample = y;
      }
    }
    for (size_t f = 0; f < frames; ++f) power[f] += x[f] * x[f];
  }
  const size_t window = rate / 200;
  std::vector<float> envelope(frames, kNoLevel);
  double sum = 0;
  for (size_t f = 0; f < frames; ++f) {
    sum += power[f] - (f >= window ? power[f - window] : 0.0);
    if (f + 1 >= window) envelope[f] = static_cast<float>(10 * std::log10(std::max(sum / window, 1e-40)));
  }
  return envelope;
}

// What the fader's linear crossfade makes of itself, in dB against the power of the louder side: its two
// corners, where a side's weight starts and stops moving, carry the difference of the sides, which is at most
// twice the louder one. Measured on a 1 kHz tone of twice the amplitude of unit power faded in over `fade`
// frames, at the worst of 16 phases.
float LinearCrossfadeHighs(uint32_t rate, uint32_t fade) {
  const size_t start = rate / 10, frames = start + fade + rate / 10;
  float worst = kNoLevel;
  for (int phase = 0; phase < 16; ++phase) {
    Signal tone(frames);
    for (size_t f = 0; f < frames; ++f) {
      const double weight = f < start ? 0.0 : std::min(1.0, static_cast<double>(f - start) / fade);
      tone[f] = static_cast<float>(2 * std::sqrt(2.0) * weight *
                                   std::sin(2 * std::numbers::pi * (1000.0 * f / rate + phase / 16.0)));
    }
    const std::vector<float> envelope = HighsEnvelope(tone, 1, rate);
    worst = std::max(worst,
                     *std::max_element(envelope.begin() + static_cast<ptrdiff_t>(start / 2), envelope.end()));
  }
  return worst;
}

bool SwitchesTheBypass(const Step& step) {
  return step.kind == Step::kSet && (step.name == "bypass" || step.name == "disable-sysfx");
}

struct Interval {
  size_t from, to;  // frames of output, the second one not included
  bool Meets(size_t a, size_t b) const { return a < to && from < b; }
};

bool AnyMeets(const std::vector<Interval>& intervals, size_t a, size_t b) {
  return std::ranges::any_of(intervals, [&](const Interval& i) { return i.Meets(a, b); });
}

// ---- Running one sequence ----

struct Call {
  size_t start;
  uint32_t frames;
  APO_BUFFER_FLAGS in, out;
  uint32_t latency;  // GetLatency after the call
};

struct Event {
  size_t at;
  size_t step;  // of the sequence
  Model before, after;
  bool relock;
  std::string text;
};

class Playback {
 public:
  // A run that is not judged only plays, for what another run measures of it.
  Playback(standin::Host& host, const Sequence& sequence, bool judged = true)
      : m_host(host), m_sequence(sequence), m_model(sequence.opening) {
    Play();
    if (judged && m_failures.empty()) Check();
  }
  const std::vector<std::string>& Failures() const { return m_failures; }

 private:
  void Fail(const std::string& text) {
    if (m_failures.size() < 12) m_failures.push_back(text);
  }
  std::string At(size_t frame) const {
    std::ostringstream text;
    text << "frame " << frame << " (" << static_cast<double>(frame) / m_model.rate << " s)";
    return text.str();
  }

  void Play();
  void PlayCall(Stream& stream, const Step& step);
  void Check();
  void CheckDrySide();
  void CheckSettledLatency();
  void CheckSilences();
  void CheckHighs();
  struct Change;
  std::vector<Change> Changes(uint32_t longestLatency, std::vector<Interval>& rough) const;
  float ResidualOfTheProcessedSideAfter(const std::vector<const Event*>& events, size_t frames) const;
  float LoudestPowerDb(size_t a, size_t b) const;
  void CheckEnd();

  size_t Frames() const { return m_output.size() / m_model.outputs; }
  // The stretch of output, 150 ms, that counts as steady before and after a change.
  size_t SteadyFrames() const { return m_model.rate * 3 / 20; }
  uint32_t LatencyAt(size_t frame) const {
    const auto call = std::ranges::upper_bound(m_calls, frame, {}, &Call::start);
    return call == m_calls.begin() ? m_calls.front().latency : std::prev(call)->latency;
  }
  // Whether the input that the object was given, with flagged calls taken as silence, sounds in all of a..b.
  bool InputPlays(ptrdiff_t a, ptrdiff_t b) const {
    if (a < 0 || static_cast<size_t>(b) > m_sequence.toneFrames) return false;
    return m_unplayed[static_cast<size_t>(b)] == m_unplayed[static_cast<size_t>(a)];
  }

  standin::Host& m_host;
  const Sequence& m_sequence;
  Model m_model;
  std::optional<ExclusiveSharing> m_sharing;
  Signal m_input;      // interleaved, as it was meant; flagged calls carry NaN in its place
  Signal m_reference;  // the input, silenced where flagged, through a stream that passes it untouched
  Signal m_output;     // what the audio engine plays: zeros where the output is not valid
  std::vector<Call> m_calls;
  std::vector<Event> m_events;
  std::vector<size_t> m_unplayed;  // frames before each frame that the input did not sound in
  uint32_t m_longestCall = 0;
  std::vector<std::string> m_failures;
};

void Playback::Play() {
  const Opening& o = m_sequence.opening;
  for (const Step& step : m_sequence.steps) {
    if (step.kind == Step::kCall) m_longestCall = std::max(m_longestCall, step.frames);
  }
  Endpoint target(m_host, o.formFactor);
  target.Set("harmonic-bass-enable", o.harmonicBass);
  target.Set("audio-sharing-enable", o.sharing);
  target.Set("audio-sharing-latency", o.sharingMs);
  target.SetRecord("output-mode", o.outputMode);
  target.Set("bypass", o.bypass);
  // Another test may read what audio sharing publishes. Whether the object shares also depends on how it
  // takes a record that does not fit, and a stream that it passes untouched still makes and formats the
  // block at its lock, so any sequence in which sharing is ever on counts.
  const bool shares =
      o.sharing || std::ranges::any_of(m_sequence.steps, [&](const Step& step) {
        return step.kind == Step::kSet && step.name == "audio-sharing-enable" && step.value != 0;
      });
  if (shares) m_sharing.emplace();

  const standin::StreamFormat format = {o.rate, o.inputs, o.outputs};
  Stream stream(target, InitForm::kThird,
                o.passedThrough ? AUDIO_SIGNALPROCESSINGMODE_RAW : AUDIO_SIGNALPROCESSINGMODE_DEFAULT);
  stream.Lock(format);
  if (stream.LatencyFrames() != m_model.Delay()) {
    Fail("GetLatency at lock is " + std::to_string(stream.LatencyFrames()) +
         " frames, where the path delays by " + std::to_string(m_model.Delay()));
  }
  size_t frame = 0;
  for (size_t i = 0; i < m_sequence.steps.size(); ++i) {
    const Step& step = m_sequence.steps[i];
    if (step.kind == Step::kCall) {
      PlayCall(stream, step);
      frame += step.frames;
      continue;
    }
    Event event = {frame, i, m_model, m_model, step.kind == Step::kRelock, ""};
    m_model.Apply(step);
    event.after = m_model;
    if (step.kind == Step::kSet) target.Set(step.name, step.value);
    if (step.kind == Step::kRecord) target.SetRecord(step.name, step.words);
    if (step.kind == Step::kRelock) {
      stream.Unlock();
      stream.Lock(format);
    }
    event.text = step.kind == Step::kRelock ? "a relock"
                 : step.kind == Step::kSet  ? step.name + " = " + std::to_string(step.value)
                                            : step.name + " = " + Words(step.words);
    m_events.push_back(event);
  }

  // The reference: the input, silent where it was flagged, mixed as a stream in raw mode mixes it.
  Stream raw(target, InitForm::kThird, AUDIO_SIGNALPROCESSINGMODE_RAW);
  raw.Lock(format);
  Signal silenced = m_input;
  for (float& sample : silenced) sample = std::isnan(sample) ? 0.0f : sample;
  m_reference = raw.Process(silenced, o.rate / 10);
  m_unplayed.assign(1, 0);
  for (size_t f = 0; f < m_input.size() / o.inputs; ++f) {
    const bool plays = f < m_sequence.toneFrames && !std::isnan(m_input[f * o.inputs]);
    m_unplayed.push_back(m_unplayed.back() + (plays ? 0 : 1));
  }
}

void Playback::PlayCall(Stream& stream, const Step& step) {
  const uint32_t in = m_model.inputs, out = m_model.outputs;
  const size_t start = Frames();
  Signal input(size_t{step.frames} * in), output(size_t{step.frames} * out, kUnwritten);
  for (uint32_t f = 0; f < step.frames; ++f) {
    const size_t frame = start + f;
    // A buffer that is not valid may hold anything.
    const double value =
        step.flags != BUFFER_VALID ? NAN
        : frame < m_sequence.toneFrames
            ? 0.1 * std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 1000 * frame / m_model.rate)
            : 0.0;
    std::fill_n(input.begin() + f * in, in, static_cast<float>(value));
  }
  m_input.insert(m_input.end(), input.begin(), input.end());
  const APO_BUFFER_FLAGS flags = stream.ProcessPeriod(input, output, step.flags);
  if (flags == BUFFER_VALID || flags == BUFFER_SILENT) {
    const auto unwritten = std::ranges::count_if(output, [](float sample) { return std::isnan(sample); });
    const auto infinite = std::ranges::count_if(output, [](float sample) { return std::isinf(sample); });
    if (unwritten || infinite) {
      Fail("a call of " + std::to_string(step.frames) + " frames at " + At(start) + " left flagged " +
           (flags == BUFFER_VALID ? "valid" : "silent") + " with " + std::to_string(unwritten) +
           " samples that the object did not write and " + std::to_string(infinite) +
           " infinite ones (input flagged " + std::to_string(step.flags) + ")");
    }
    if (flags == BUFFER_SILENT && std::ranges::count(output, 0.0f) != std::ssize(output))
      Fail("a call at " + At(start) + " flagged silent holds audio");
  }
  if (flags != BUFFER_VALID) std::ranges::fill(output, 0.0f);
  m_output.insert(m_output.end(), output.begin(), output.end());
  m_calls.push_back({start, step.frames, step.flags, flags, stream.LatencyFrames()});
}

void Playback::Check() {
  CheckDrySide();
  CheckSettledLatency();
  CheckSilences();
  CheckHighs();
  CheckEnd();
}

// Once the fader has gone over to the dry side, and for as long as it stays there, the output is the
// reference delayed by exactly what GetLatency says. A change of the path just before the bypass or while the
// ring fills moves the dry side's delay, so that those bypasses are checked only from the next one on.
void Playback::CheckDrySide() {
  const uint32_t channels = m_model.outputs;
  struct Span {
    size_t began, from, to;
  };
  std::vector<Span> dry;
  const auto open = [&](size_t at, const Model& model) {
    dry.push_back({at, at + model.Delay() + 3 * model.Fade() + 2 * m_longestCall, SIZE_MAX});
  };
  if (Model(m_sequence.opening).Bypassed()) open(0, Model(m_sequence.opening));
  for (const Event& e : m_events) {
    if (!dry.empty() && dry.back().to == SIZE_MAX && (!e.after.Bypassed() || e.relock)) dry.back().to = e.at;
    if (e.after.Bypassed() && (!e.before.Bypassed() || e.relock)) open(e.at, e.after);
  }
  for (const Event& e : m_events) {
    for (Span& span : dry) {
      if (e.before.Path() != e.after.Path() && e.at + 2 * e.after.Fade() + 2 * m_longestCall >= span.began &&
          e.at < span.from) {
        span.from = SIZE_MAX;
      }
    }
  }
  for (const Span& span : dry) {
    for (const Call& call : m_calls) {
      if (call.start < span.from || call.start + call.frames > span.to) continue;
      for (size_t f = call.start; f < call.start + call.frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
          const float expected = f >= call.latency ? m_reference[(f - call.latency) * channels + c] : 0.0f;
          if (m_output[f * channels + c] == expected) continue;
          // The tone repeats, so only the delays that the path can have are tried.
          std::string found = "at none of the path's delays";
          for (const Event& e : m_events) {
            for (const uint32_t d : {e.before.Delay(), e.after.Delay()}) {
              bool same = d <= f;
              for (size_t k = 0; k < 64 && f + k < call.start + call.frames && same; ++k)
                same = m_output[(f + k) * channels] == m_reference[(f + k - d) * channels];
              if (same) found = "delayed by " + std::to_string(d);
            }
          }
          Fail("bypassed, at " + At(f) + " channel " + std::to_string(c) + " is " +
               std::to_string(m_output[f * channels + c]) + " where the input delayed by GetLatency's " +
               std::to_string(call.latency) + " frames is " + std::to_string(expected) +
               "; the output is the input " + found);
          return;
        }
      }
    }
  }
}

// Where nothing has changed for long enough, the object reports the delay that its path has by the published
// figures, or on the dry side the delay that it had when the bypass began.
void Playback::CheckSettledLatency() {
  size_t settled = 0, next = 0, reported = SIZE_MAX;
  // Until when the path primes after the last return: for the delay it has at the return, and anew for the
  // delay of each change of the path while it primes.
  std::optional<size_t> primedBy;
  Model model(m_sequence.opening);
  // The delays that the dry side may keep: those that the path had while the ring filled.
  std::vector<uint32_t> dryDelays = {model.Delay()};
  size_t dryFrom = 0;
  for (const Call& call : m_calls) {
    for (; next < m_events.size() && m_events[next].at <= call.start; ++next) {
      const Event& e = m_events[next];
      model = e.after;
      if (e.before.Bypassed() && !e.after.Bypassed()) {
        primedBy = e.at + e.after.Delay();
      } else if (primedBy && !e.after.Bypassed() && e.before.Path() != e.after.Path() && e.at <= *primedBy) {
        primedBy = std::max(*primedBy, e.at + e.after.Delay());
      }
      if (e.after.Bypassed() && (!e.before.Bypassed() || e.relock)) {
        // A bypass that comes before a return has left the dry side, in the same call or while the path
        // primes, finds the dry side still at the delay that it had.
        const bool returning = primedBy && e.at <= *primedBy + 2 * e.before.Fade() + 2 * m_longestCall;
        if (!returning) dryDelays.clear();
        dryDelays.insert(dryDelays.end(), {e.before.Delay(), e.after.Delay()});
        dryFrom = e.at;
      } else if (e.at <= dryFrom + e.before.Delay() + 3 * e.after.Fade() + 2 * m_longestCall) {
        dryDelays.push_back(e.after.Delay());
      }
      if (e.before.Path() != e.after.Path() || e.before.Bypassed() != e.after.Bypassed() || e.relock) {
        const uint32_t dry = *std::ranges::max_element(dryDelays);
        settled = e.at + e.before.Delay() + e.after.Delay() + dry + 6 * e.after.Fade() + 3 * m_longestCall;
      }
    }
    if (call.start < settled) continue;
    const bool right = model.Bypassed() ? std::ranges::find(dryDelays, call.latency) != dryDelays.end()
                                        : call.latency == model.Delay();
    if (!right && reported != settled) {
      reported = settled;
      Fail("settled " + std::string(model.Bypassed() ? "on the dry side" : "on the processed side") +
           ", at " + At(call.start) + " GetLatency is " + std::to_string(call.latency) +
           " frames where the output's delay is " +
           std::to_string(model.Bypassed() ? dryDelays.front() : model.Delay()));
    }
  }
}

// No 10 ms of the output are silent while the input, delayed, sounds: but where the path restarts, between
// its fade out and its fade in, and where a mode that renders nothing is in place.
void Playback::CheckSilences() {
  std::vector<Interval> allowed;
  const uint32_t slack = 4 * m_model.Fade() + 2 * m_longestCall;
  uint32_t pendingReturn = 0;  // the longest delay that a change during the bypass left behind, if any
  bool returnPending = false;
  std::optional<size_t> refusedSince;
  if (Model(m_sequence.opening).Refused()) refusedSince = 0;
  for (const Event& e : m_events) {
    const bool restarts = e.before.Path() != e.after.Path();
    if (restarts || e.relock) allowed.push_back({e.at, e.at + e.before.Delay() + e.after.Delay() + slack});
    if (restarts && e.after.Bypassed()) {
      pendingReturn = std::max(pendingReturn, e.before.Delay());
      returnPending = true;
    }
    if (e.before.Bypassed() && !e.after.Bypassed() && returnPending) {
      allowed.push_back({e.at, e.at + pendingReturn + e.after.Delay() + slack});
      pendingReturn = 0;
      returnPending = false;
    }
    if (!e.before.Refused() && e.after.Refused()) refusedSince = e.at;
    if (e.before.Refused() && !e.after.Refused() && refusedSince) allowed.push_back({*refusedSince, e.at});
  }
  if (refusedSince && m_model.Refused()) allowed.push_back({*refusedSince, SIZE_MAX});
  std::vector<Interval> invalid;
  for (const Call& call : m_calls) {
    if (call.out == BUFFER_INVALID) invalid.push_back({call.start, call.start + call.frames});
  }

  const uint32_t channels = m_model.outputs, window = m_model.rate / 100;
  for (size_t at = 0; at + window <= Frames(); at += window / 4) {
    const auto first = m_output.begin() + static_cast<ptrdiff_t>(at * channels);
    if (!std::all_of(first, first + window * channels, [](float sample) { return sample == 0; })) continue;
    if (AnyMeets(allowed, at, at + window) || AnyMeets(invalid, at, at + window)) continue;
    const uint32_t low = std::min(LatencyAt(at), LatencyAt(at + window - 1));
    const uint32_t high = std::max(LatencyAt(at), LatencyAt(at + window - 1));
    if (!InputPlays(static_cast<ptrdiff_t>(at) - high, static_cast<ptrdiff_t>(at + window) - low)) continue;
    Fail("10 ms of silence at " + At(at) + " while the input delayed by GetLatency's " + std::to_string(low) +
         " frames plays");
    return;
  }
}

// The loudest energy above 10 kHz at the end of a run that plays the sequence up to `events`, sends those of
// them that leave the bypass as it is and plays on for `frames`: what the processed side has under their
// settings, once they have settled.
float Playback::ResidualOfTheProcessedSideAfter(const std::vector<const Event*>& events,
                                                size_t frames) const {
  Sequence sequence;
  sequence.opening = m_sequence.opening;
  sequence.steps.assign(m_sequence.steps.begin(),
                        m_sequence.steps.begin() + static_cast<ptrdiff_t>(events[0]->step));
  for (const Event* e : events) {
    if (!SwitchesTheBypass(m_sequence.steps[e->step])) sequence.steps.push_back(m_sequence.steps[e->step]);
  }
  const uint32_t period = m_model.rate / 100;
  for (size_t left = frames; left > 0; left -= std::min<size_t>(left, period))
    sequence.steps.push_back({Step::kCall, static_cast<uint32_t>(std::min<size_t>(left, period))});
  for (const Step& step : sequence.steps) sequence.toneFrames += step.frames;
  const Playback run(m_host, sequence, false);
  const std::vector<float> envelope = HighsEnvelope(run.m_output, run.m_model.outputs, run.m_model.rate);
  return *std::max_element(envelope.end() - static_cast<ptrdiff_t>(std::min(SteadyFrames(), envelope.size())),
                           envelope.end());
}

// The power of the output's loudest 10 ms in a..b, all channels together, in dB.
float Playback::LoudestPowerDb(size_t a, size_t b) const {
  const size_t window = m_model.rate / 100, channels = m_model.outputs;
  double sum = 0, most = 1e-40;
  for (size_t f = a; f < std::min(b, Frames()); ++f) {
    for (size_t c = 0; c < channels; ++c) {
      sum += double{m_output[f * channels + c]} * m_output[f * channels + c];
      if (f >= a + window)
        sum -= double{m_output[(f - window) * channels + c]} * m_output[(f - window) * channels + c];
    }
    if (f + 1 >= a + window) most = std::max(most, sum / static_cast<double>(window));
  }
  return static_cast<float>(10 * std::log10(most));
}

// The events that come in one call make one change, judged over the frames in which any of them may sound.
struct Playback::Change {
  Interval span;
  std::vector<const Event*> events;
  bool wetBefore, wetAfter;  // whether the processed side plays before and after it
};

// The changes, in order; a relock's span is added to `rough`, where nothing is judged.
std::vector<Playback::Change> Playback::Changes(uint32_t longestLatency, std::vector<Interval>& rough) const {
  const auto processed = [](const Model& model) { return !model.Bypassed() && !model.Refused(); };
  std::vector<Change> changes;
  for (const Event& e : m_events) {
    const uint32_t span =
        e.before.Delay() + e.after.Delay() + longestLatency + 5 * e.after.Fade() + 2 * m_longestCall;
    if (e.relock) rough.push_back({e.at, e.at + span});
    if (!changes.empty() && changes.back().span.from == e.at) {
      changes.back().span.to = std::max(changes.back().span.to, e.at + span);
      changes.back().events.push_back(&e);
      changes.back().wetAfter = processed(e.after);
    } else {
      changes.push_back({{e.at, e.at + span}, {&e}, processed(e.before), processed(e.after)});
    }
  }
  return changes;
}

// Around each change, the energy above 10 kHz stays within 20 dB of what it is in the steady output just
// before the change and just before the next one, or of -120 dBFS, where the output counts as silent. Changes
// near a flagged call, an end of the tone or a relock, whose own edges sound, are not judged. A bypass that
// comes with other changes in one call lets the processed side play under them while the fader prepares and
// fades out; what it has there is measured by a run that makes the other changes alone.
void Playback::CheckHighs() {
  const std::vector<float> envelope = HighsEnvelope(m_output, m_model.outputs, m_model.rate);
  const size_t reach = SteadyFrames();
  uint32_t longest = 0;
  for (const Call& call : m_calls) longest = std::max(longest, call.latency);
  std::vector<Interval> rough = {{0, longest + reach}};
  for (const Call& call : m_calls) {
    if (call.in != BUFFER_VALID || call.out == BUFFER_INVALID)
      rough.push_back(
          {call.start, call.start + call.frames + longest + 3 * m_model.Block() + m_model.rate / 50});
  }
  rough.push_back({m_sequence.toneFrames, SIZE_MAX});
  const std::vector<Change> changes = Changes(longest, rough);
  const auto loudest = [&](size_t a, size_t b) {
    float level = kNoLevel;
    for (size_t f = a; f < std::min(b, envelope.size()); ++f) level = std::max(level, envelope[f]);
    return level;
  };
  const float crossfadeHighs = LinearCrossfadeHighs(m_model.rate, m_model.Fade());
  // The residual of the processed side where it last played steadily: a change between two stretches without
  // it, the dry side or a mode that renders nothing, may let it sound for a while.
  float processedResidual = kNoLevel;
  for (size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    const Interval& span = change.span;
    const size_t after = i + 1 < changes.size() ? changes[i + 1].span.from : m_sequence.toneFrames;
    const bool quietBefore = span.from >= reach && (i == 0 || changes[i - 1].span.to <= span.from - reach) &&
                             !AnyMeets(rough, span.from - reach, span.from);
    const bool quietAfter = span.to + reach <= after && !AnyMeets(rough, after - reach, after);
    const float before = quietBefore ? loudest(span.from - reach, span.from) : kNoLevel;
    if (quietBefore && change.wetBefore) processedResidual = before;
    const float settled = quietAfter ? loudest(after - reach, after) : kNoLevel;
    const bool judged = quietBefore && quietAfter && !AnyMeets(rough, span.from, span.to);
    const bool hidden = !change.wetBefore && !change.wetAfter;
    if (quietAfter && change.wetAfter) processedResidual = settled;
    // Without a steady stretch of the processed side to tell its residual, such a change cannot be judged.
    if (!judged || (hidden && processedResidual == kNoLevel)) continue;
    const bool withOthers = std::ranges::any_of(
        change.events, [&](const Event* e) { return !SwitchesTheBypass(m_sequence.steps[e->step]); });
    const float underThem =
        change.wetBefore && !change.wetAfter && withOthers
            ? ResidualOfTheProcessedSideAfter(change.events, span.to - span.from + 2 * reach)
            : kNoLevel;
    const float steady =
        std::max({before, settled, hidden ? processedResidual : kNoLevel, underThem, kQuiet});
    // A bypass switch crossfades linearly, as it is meant to, and where the sides differ much in level its
    // corners can stand above a quiet residual.
    const bool switches = change.events.front()->before.Bypassed() != change.events.back()->after.Bypassed();
    const float crossfade = switches ? crossfadeHighs + LoudestPowerDb(span.from, span.to) : kNoLevel;
    const auto worst = std::max_element(envelope.begin() + static_cast<ptrdiff_t>(span.from),
                                        envelope.begin() + static_cast<ptrdiff_t>(span.to));
    if (*worst <= std::max(steady + kClickBound, crossfade)) continue;
    std::string what;
    for (const Event* e : change.events) what += (what.empty() ? "" : " and ") + e->text;
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << "energy above 10 kHz of " << *worst << " dBFS at "
         << At(static_cast<size_t>(worst - envelope.begin())) << ", after " << what << " at " << At(span.from)
         << ", against a steady " << steady << " dBFS (+" << *worst - steady << " dB)";
    if (switches) text << " and a linear crossfade's " << crossfade << " dBFS";
    Fail(text.str());
  }
}

// The tone ends in the output no earlier than GetLatency says, and what follows falls below -120 dBFS within
// the delay and 1.5 s.
void Playback::CheckEnd() {
  const uint32_t channels = m_model.outputs, rate = m_model.rate;
  const size_t end = m_sequence.toneFrames;
  const uint32_t latency = LatencyAt(end);
  double reference = 0;
  for (size_t f = end - rate * 3 / 10; f < end - rate / 10; ++f) {
    for (uint32_t c = 0; c < channels; ++c)
      reference += double{m_output[f * channels + c]} * m_output[f * channels + c];
  }
  reference /= static_cast<double>(rate) / 5;
  const size_t window = rate / 200;
  size_t lastLoud = 0;
  double sum = 0;
  const auto power = [&](size_t f) {
    double p = 0;
    for (uint32_t c = 0; c < channels; ++c)
      p += double{m_output[f * channels + c]} * m_output[f * channels + c];
    return p;
  };
  for (size_t f = end - rate / 10 - window; f < end - rate / 10; ++f) sum += power(f);
  for (size_t f = end - rate / 10; f < Frames(); ++f) {
    sum += power(f) - power(f - window);
    if (sum / static_cast<double>(window) > reference * 1e-3) lastLoud = f;
  }
  const size_t earliest = end + latency - std::min<size_t>(end + latency, 2 * m_model.Block() + window);
  const bool settled = std::ranges::none_of(m_events, [&](const Event& e) {
    return e.at + e.before.Delay() + e.after.Delay() + 6 * m_model.Fade() + 3 * m_longestCall +
               rate * 3 / 10 >
           end;
  });
  const bool flagged = std::ranges::any_of(m_calls, [&](const Call& call) {
    return call.in != BUFFER_VALID && call.start + call.frames + rate > end && call.start < end;
  });
  if (reference > 0 && settled && !flagged && lastLoud < earliest) {
    Fail("the tone, which ends at " + At(end) + ", ends in the output at " + At(lastLoud) + ", " +
         std::to_string(earliest - lastLoud) + " frames before GetLatency's " + std::to_string(latency) +
         " frames say it would");
  }
  const size_t quiet = end + latency + rate * 3 / 2;
  for (size_t f = quiet; f < Frames(); ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      if (std::abs(m_output[f * channels + c]) >= 1e-6f) {
        Fail("at " + At(f) + ", " + std::to_string(f - end) +
             " frames after the input fell silent, the output is " +
             std::to_string(m_output[f * channels + c]));
        return;
      }
    }
  }
}

// ---- Random sequences ----

// The same numbers on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15u + 0x2545F4914F6CDD1Du) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  int32_t Between(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(Below(static_cast<uint32_t>(high - low + 1)));
  }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <class T>
  T Of(std::initializer_list<T> choices) {
    return choices.begin()[Below(static_cast<uint32_t>(choices.size()))];
  }

 private:
  uint64_t m_state;
};

struct IntegerKey {
  std::string name;
  int32_t lowest, highest;
};

// The integers of the processing parameters as the reference of the keys lists them, and those that build the
// engine, but for the extended bed and the objects' room.
const std::vector<IntegerKey>& IntegerKeys() {
  static const std::vector<IntegerKey> keys = [] {
    std::vector<IntegerKey> found = {
        {"path-mode", 0, 2}, {"content-classifier-disable", 0, 1}, {"harmonic-bass-enable", 0, 1}};
    std::ifstream file(source_path("docs/properties.md"));
    std::string line;
    bool inTable = false;
    while (std::getline(file, line)) {
      if (line.starts_with("### ")) inTable = line == "### Integers";
      std::istringstream row(line);
      std::string bar, pid, name, range;
      if (!inTable || !std::getline(row, bar, '|') || !std::getline(row, pid, '|') ||
          !std::getline(row, name, '|') || !std::getline(row, range, '|')) {
        continue;
      }
      const size_t dots = range.find("..");
      if (dots == std::string::npos || pid.find_first_of("0123456789") == std::string::npos) continue;
      const auto trim = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
      };
      found.push_back({trim(name), std::stoi(range.substr(0, dots)), std::stoi(range.substr(dots + 2))});
    }
    return found;
  }();
  return keys;
}

Sequence RandomSequence(uint64_t seed) {
  Random random(seed);
  Sequence sequence;
  Opening& o = sequence.opening;
  o.rate = kRates[random.Below(7)];
  o.formFactor = random.Chance(50) ? Speakers : Headphones;
  o.inputs = random.Of({2u, 6u, 8u});
  o.outputs = random.Of({2u, 6u, 8u});
  o.harmonicBass = random.Chance(30);
  o.sharing = random.Chance(50);
  // With more channels rendered than the endpoint has, in a mode of just that many.
  const int32_t wide = o.outputs == 2 ? 6 : o.outputs == 6 ? 8 : 10;
  const auto wideMode = [&] {
    return wide == 6   ? random.Of({MIVO_VR_MODE_5_1, MIVO_VR_MODE_5_1_MATRIX_ENCODED})
           : wide == 8 ? random.Of({MIVO_VR_MODE_7_1, MIVO_VR_MODE_5_1_2})
                       : MIVO_VR_MODE_7_1_2;
  };
  const auto latency = [&] {
    return random.Chance(20) ? random.Between(0, 800) : random.Of({0, 25, 100, 200, 800});
  };
  o.sharingMs = latency();
  o.outputMode = o.sharing ? std::vector<int32_t>{wideMode(), wide, 0}
                           : std::vector<int32_t>{random.Between(0, 14), static_cast<int32_t>(o.outputs), 0};
  o.bypass = random.Chance(25);

  const uint32_t period = o.rate / 100;
  const bool randomCalls = random.Chance(50);
  size_t frames = 0;
  const auto play = [&](size_t length, APO_BUFFER_FLAGS flags = BUFFER_VALID) {
    for (size_t left = length; left > 0;) {
      uint32_t n = period;
      if (randomCalls) n = random.Chance(5) ? random.Between(1, 16) : random.Between(period / 8, 2 * period);
      n = static_cast<uint32_t>(std::min<size_t>(n, left));
      sequence.steps.push_back({Step::kCall, n, flags});
      left -= n;
      frames += n;
    }
  };
  const auto flagged = [&] {
    const uint32_t calls = random.Between(1, 2);
    const APO_BUFFER_FLAGS flags = random.Chance(50) ? BUFFER_SILENT : BUFFER_INVALID;
    for (uint32_t k = 0; k < calls; ++k) play(period, flags);
  };

  Model model(o);
  const auto event = [&] {
    Step step{Step::kSet};
    // Of a hundred events: 16 bypass, 8 disable-sysfx, 24 an integer key, 10 the output mode, 8
    // spatial-enable, 5 stereo-input-switch, 8 audio sharing on or off, 12 its latency and 9 relocks.
    const uint32_t kind = random.Below(100);
    if (kind < 16) {
      step.name = "bypass", step.value = !model.bypass;
    } else if (kind < 24) {
      step.name = "disable-sysfx", step.value = !model.sysfx;
    } else if (kind < 48) {
      const IntegerKey& key = IntegerKeys()[random.Below(static_cast<uint32_t>(IntegerKeys().size()))];
      step.name = key.name, step.value = random.Between(key.lowest, key.highest);
    } else if (kind < 58) {
      step.name = "output-mode";
      const uint32_t form = random.Below(3);
      if (form == 0) step.value = random.Between(0, 15);
      if (form == 1)
        step = {Step::kRecord, 0, BUFFER_VALID,
                "output-mode", 0, {random.Between(0, 15), static_cast<int32_t>(o.outputs), 0}};
      if (form == 2) step = {Step::kRecord, 0, BUFFER_VALID, "output-mode", 0, {wideMode(), wide, 0}};
    } else if (kind < 66) {
      step.name = "spatial-enable", step.value = !model.spatial;
    } else if (kind < 71) {
      step.name = "stereo-input-switch", step.value = !model.stereoSwitch;
    } else if (kind < 79) {
      step.name = "audio-sharing-enable", step.value = !model.sharingEnabled;
    } else if (kind < 91) {
      step.name = "audio-sharing-latency", step.value = latency();
    } else {
      step = {Step::kRelock};
    }
    model.Apply(step);
    sequence.steps.push_back(step);
  };

  play(o.rate / 2);
  for (uint32_t events = random.Between(3, 6), i = 0; i < events; ++i) {
    event();
    // Now and then another in the same call.
    if (random.Chance(20)) event();
    const size_t length = o.rate * random.Between(70, 110) / 100;
    size_t before = 0;
    if (random.Chance(30)) {
      before = size_t{random.Below(8)} * period;
      play(before);
      flagged();
    }
    play(length - std::min(length, before + 2 * period));
  }
  play(o.rate * 12 / 10);
  sequence.toneFrames = frames;
  play(o.rate * 33 / 10 + o.rate / 2, random.Chance(50) ? BUFFER_SILENT : BUFFER_VALID);
  return sequence;
}

// The seeds of this run: 1 to 48, or those that VELMAR_SEQUENCE_SEEDS names as a count or a range.
std::pair<uint64_t, uint64_t> Seeds() {
  const char* text = std::getenv("VELMAR_SEQUENCE_SEEDS");
  if (!text || !*text) return {1, kEmulated ? 8 : 48};
  const std::string seeds = text;
  const size_t dash = seeds.find('-');
  if (dash == std::string::npos) return {1, std::stoull(seeds)};
  return {std::stoull(seeds.substr(0, dash)), std::stoull(seeds.substr(dash + 1))};
}

constexpr uint32_t kShards = 8;

// Empty, or what went wrong, with the whole sequence.
std::string Judge(standin::Host& host, uint64_t seed) {
  const Sequence sequence = RandomSequence(seed);
  const Playback run(host, sequence);
  if (run.Failures().empty()) return {};
  std::string text = "seed " + std::to_string(seed) + ":\n";
  for (const std::string& failure : run.Failures()) text += "  " + failure + "\n";
  return text + Describe(sequence) + "Run it alone with VELMAR_SEQUENCE_SEEDS=" + std::to_string(seed) + "-" +
         std::to_string(seed) + " PRESETS=windows-x64 scripts/test 'windows-x64/.*Sequences.Random'";
}

class Sequences : public DllTest, public testing::WithParamInterface<uint32_t> {
 protected:
  Sequences() : DllTest(LogLevel::kError) {}
};

TEST_P(Sequences, Random) {
  const auto [first, last] = Seeds();
  for (uint64_t seed = first; seed <= last; ++seed) {
    if (seed % kShards != GetParam()) continue;
    const std::string failure = Judge(host, seed);
    if (!failure.empty()) ADD_FAILURE() << failure;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, Sequences, testing::Range(0u, kShards));

class FoundSequences : public DllTest {
 protected:
  FoundSequences() : DllTest(LogLevel::kError) {}
};

// Seeds that found a fault, whatever the fixed set becomes.
TEST_F(FoundSequences, StayMended) {
  const std::pair<uint64_t, const char*> found[] = {
      {13, "an invalid call just after a bypass switch left flagged valid with every sample unwritten"},
      {14,
       "audio sharing turned off while bypassed: GetLatency told the new delay, the dry side kept the old"},
      {16, "spatial-enable turned on while bypassed: the same"},
      {29, "the return after a lock that began bypassed fell silent for 10 ms"},
      {48, "GetLatency after the first call told the delay without audio sharing"},
      {104,
       "a return after the delay moved while bypassed: the dry side keeps its delay until it has faded out"},
      {20105, "a bypass while a return primed a longer delay: the dry side, still heard, keeps its own"},
      {59164, "the same, where a change in the bypass's call ended audio sharing while the return primed"},
  };
  for (const auto& [seed, fault] : found) {
    const std::string failure = Judge(host, seed);
    EXPECT_TRUE(failure.empty()) << fault << "\n" << failure;
  }
}

// ---- The state machine ----

// Audio sharing of 5.1 in six channels to a stereo endpoint, at 100 ms, so that every change of its keys
// moves the delay of the path.
Opening CellOpening(uint32_t rate, bool bypass, bool passedThrough) {
  return {rate, Speakers, 6, 2, false, {MIVO_VR_MODE_5_1, 6, 0}, true, 100, bypass, passedThrough};
}

struct State {
  const char* name;
  bool lockedBypassed, passedThrough;
  // From the lock: what to send before the event, and after how many periods of the path's delay and fade.
  std::vector<std::pair<const char*, int32_t>> keys;
  double delays, fades;
  uint32_t calls;  // further calls
};

const State kStates[] = {
    {"passed through", false, true, {}, 0, 0, 3},
    {"locked bypassed", true, false, {}, 0, 0, 3},
    {"processing", false, false, {}, 0, 0, 50},
    {"preparing the bypass", false, false, {{"bypass", 1}}, 0, 0, 1},
    {"fading out", false, false, {{"bypass", 1}}, 1, 0.5, 0},
    {"bypassed", false, false, {{"bypass", 1}}, 3, 2, 0},
    {"priming", true, false, {{"bypass", 0}}, 0, 0, 1},
    {"fading in", true, false, {{"bypass", 0}}, 1, 0.5, 0},
    {"restarting after a switch", false, false, {{"audio-sharing-latency", 200}}, 0, 0, 2},
};

const std::vector<Step> kEvents[] = {
    {{Step::kCall, 0, BUFFER_VALID}},
    {{Step::kCall, 0, BUFFER_SILENT}, {Step::kCall, 0, BUFFER_SILENT}},
    {{Step::kCall, 0, BUFFER_INVALID}},
    {{Step::kSet, 0, BUFFER_VALID, "bypass", 1}},
    {{Step::kSet, 0, BUFFER_VALID, "bypass", 0}},
    {{Step::kSet, 0, BUFFER_VALID, "disable-sysfx", 1}},
    {{Step::kSet, 0, BUFFER_VALID, "disable-sysfx", 0}},
    {{Step::kSet, 0, BUFFER_VALID, "audio-sharing-enable", 0}},
    {{Step::kSet, 0, BUFFER_VALID, "audio-sharing-latency", 25}},
    {{Step::kSet, 0, BUFFER_VALID, "audio-sharing-latency", 0}},
    {{Step::kSet, 0, BUFFER_VALID, "spatial-enable", 1}},
    {{Step::kSet, 0, BUFFER_VALID, "output-mode", 15}},
    {{Step::kSet, 0, BUFFER_VALID, "bypass", 0}, {Step::kSet, 0, BUFFER_VALID, "audio-sharing-latency", 25}},
    {{Step::kSet, 0, BUFFER_VALID, "bypass", 1}, {Step::kSet, 0, BUFFER_VALID, "spatial-enable", 1}},
    {{Step::kRelock}},
};

// The state, the event, 0.7 s of tone, every key that the event changed sent back, 1 s of tone, and the tail.
Sequence Cell(uint32_t rate, const State& state, const std::vector<Step>& event) {
  Sequence sequence;
  sequence.opening = CellOpening(rate, state.lockedBypassed, state.passedThrough);
  Model model(sequence.opening);
  const uint32_t period = rate / 100;
  const auto play = [&](size_t frames, APO_BUFFER_FLAGS flags = BUFFER_VALID) {
    for (size_t left = frames; left > 0;) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(period, left));
      sequence.steps.push_back({Step::kCall, n, flags});
      left -= n;
    }
  };
  const auto send = [&](const Step& step) {
    model.Apply(step);
    sequence.steps.push_back(step);
  };
  play(rate * 6 / 10);
  for (const auto& [name, value] : state.keys) send({Step::kSet, 0, BUFFER_VALID, name, value});
  const double wait = state.delays * model.Delay() + state.fades * model.Fade();
  play(static_cast<size_t>(std::ceil(wait / period)) * period + size_t{state.calls} * period);

  for (const Step& step : event) step.kind == Step::kCall ? play(period, step.flags) : send(step);
  play(rate * 7 / 10);
  // Back to where the cell began.
  const Model opening(sequence.opening);
  if (model.bypass != opening.bypass) send({Step::kSet, 0, BUFFER_VALID, "bypass", opening.bypass});
  if (model.sysfx) send({Step::kSet, 0, BUFFER_VALID, "disable-sysfx", 0});
  if (!model.sharingEnabled) send({Step::kSet, 0, BUFFER_VALID, "audio-sharing-enable", 1});
  if (model.sharingMs != opening.sharingMs)
    send({Step::kSet, 0, BUFFER_VALID, "audio-sharing-latency", opening.sharingMs});
  if (model.spatial) send({Step::kSet, 0, BUFFER_VALID, "spatial-enable", 0});
  if (model.mode != opening.mode)
    send({Step::kRecord, 0, BUFFER_VALID, "output-mode", 0, {MIVO_VR_MODE_5_1, 6, 0}});
  play(rate);
  sequence.toneFrames = 0;
  for (const Step& step : sequence.steps) sequence.toneFrames += step.frames;
  play(rate * 18 / 10, BUFFER_SILENT);
  return sequence;
}

class StateMachine : public DllTest {
 protected:
  StateMachine() : DllTest(LogLevel::kError) {}
};

std::string EventName(const std::vector<Step>& event) {
  std::string text;
  for (const Step& step : event) {
    text += text.empty() ? "" : " with ";
    if (step.kind == Step::kCall)
      text += step.flags == BUFFER_VALID    ? "a valid call"
              : step.flags == BUFFER_SILENT ? "silent calls"
                                            : "an invalid call";
    if (step.kind == Step::kSet) text += step.name + " = " + std::to_string(step.value);
    if (step.kind == Step::kRelock) text += "a relock";
  }
  return text;
}

// One test, not one for each rate: every cell shares audio, and the cells would only wait for each other. The
// emulated build plays a third of them, every state and every event among them, at 48 kHz.
TEST_F(StateMachine, EveryEventInEveryStateAtEveryRate) {
  for (const uint32_t rate : kRates) {
    if (kEmulated && rate != 48000) continue;
    for (const State& state : kStates) {
      for (const std::vector<Step>& event : kEvents) {
        if (kEmulated && ((&state - kStates) + (&event - kEvents)) % 3 != 0) continue;
        const Sequence sequence = Cell(rate, state, event);
        const Playback run(host, sequence);
        for (const std::string& failure : run.Failures())
          ADD_FAILURE() << state.name << ", then " << EventName(event) << ": " << failure << "\n"
                        << Describe(sequence);
      }
    }
  }
}

}  // namespace
}  // namespace test
