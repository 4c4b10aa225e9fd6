// Sequences of states and events, sent to the DLL as the audio engine and a control panel would, and checked
// after every call against what the object was given: the input, mixed and delayed, and the delay that it
// reports. Each run judges:
// - every call: flagged valid or silent with every sample written and finite, silent where flagged so, and
//   never flagged invalid for a valid input;
// - on the dry side, sample for sample, the input delayed by what GetLatency tells;
// - on the processed side, its delay measured from the output against GetLatency: where the path starts,
//   within a block either way, and where the tone stops, not shorter by more than a block (its own tails
//   keep a stop from bounding it above; after a switch the silence check does);
// - that GetLatency, once the path has settled, tells the delay that the path has by the published figures;
// - that no 10 ms are silent while the delayed input plays, beyond the gap that a change is designed to
// leave:
//   a fade out, the new delay and a fade in, in the call and block in which it lands;
// - that the energy above 10 kHz around each change stays within 20 dB of the steady output before and after
//   it. Changes whose spans meet, or leave no steady stretch between them, are judged as one, from the steady
//   stretch before the first to the steady stretch before the next; only those next to a flagged call, a
//   relock or the tone's own edges go unjudged;
// - that the output falls silent after the tone.
// Each test prints how many of the changes that it made it judged, and where it measured the delay.
//
// Sequences.Random runs seeds 1 to 48, shared out among its shards (1 to 8 on the emulated build). More, or
// other, seeds:
//   VELMAR_SEQUENCE_SEEDS=5000 PRESETS=windows-x64 scripts/test 'windows-x64/.*Sequences.Random'
//   VELMAR_SEQUENCE_SEEDS=7000-7999 ...  (a range; a failing seed prints the command that runs it alone)
// StateMachine takes the object into each of its states and sends each event there, at every rate.
#include <algorithm>
#include <cmath>
#include <cstdio>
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

// What a run judged of what it made.
struct Tally {
  size_t changes = 0, judged = 0;
  size_t nearFlagged = 0, nearRelock = 0, nearEdge = 0;  // why the others were not
  size_t starts = 0, stops = 0;                          // where the processed side's delay was measured

  Tally& operator+=(const Tally& t) {
    changes += t.changes, judged += t.judged, nearFlagged += t.nearFlagged, nearRelock += t.nearRelock;
    nearEdge += t.nearEdge, starts += t.starts, stops += t.stops;
    return *this;
  }
  std::string Text() const {
    std::ostringstream text;
    text << "judged the highs of " << judged << " of " << changes << " changes (not judged: " << nearFlagged
         << " next to a flagged call, " << nearRelock << " at a relock, " << nearEdge
         << " at the tone's start or end); measured the processed side's delay at " << starts
         << " starts of the path and " << stops << " stops of the tone";
    return text.str();
  }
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
  const Tally& Judged() const { return m_tally; }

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
  void CheckProcessedDelay();
  void CheckSilences();
  void CheckHighs();
  struct Change;
  std::vector<Change> Changes() const;
  std::vector<Interval> Rough() const;
  float ResidualOfTheProcessedSideAfter(const std::vector<const Event*>& events, size_t frames) const;
  float LoudestPowerDb(size_t a, size_t b) const;
  void CheckEnd();

  size_t Frames() const { return m_output.size() / m_model.outputs; }
  // The stretch of output, 150 ms, that counts as steady before and after a change.
  size_t SteadyFrames() const { return m_model.rate * 3 / 20; }
  // The frames after an event in which it may sound: the fader prepares or primes for the longer of the
  // path's two delays, or a switch of the path waits for its block and falls silent for the new one; around
  // that, a fade out and a fade in, and a third fade because the fader counts its delay in chunks of up to a
  // fade. The event comes between two calls, and the fader's last chunk may end a call later. The envelope of
  // highs looks 5 ms back.
  size_t SpanFrames(const Event& e) const {
    return std::max(e.before.Delay(), e.after.Delay()) + 3 * e.after.Fade() + e.after.Block() +
           2 * m_longestCall + m_model.rate / 200;
  }
  // The first frame of output that an event may change. A switch of the path fades out at once; a bypass
  // prepares, and a return primes, for the path's delay, and any other change reaches the output through it.
  size_t AudibleFrom(const Event& e) const {
    if (e.relock || e.before.Path() != e.after.Path()) return e.at;
    return e.at + std::min(e.before.Delay(), e.after.Delay());
  }
  // The longest silence that a change of the path is designed to leave: the switch fades out once its block
  // is over, stays silent while the new path fills its delay and fades in, in the call in which it came.
  size_t DesignedGapFrames(const Event& e) const {
    return e.after.Fade() + e.after.Delay() + e.after.Fade() + e.after.Block() + m_longestCall;
  }
  uint32_t LatencyAt(size_t frame) const {
    const auto call = std::ranges::upper_bound(m_calls, frame, {}, &Call::start);
    return call == m_calls.begin() ? m_calls.front().latency : std::prev(call)->latency;
  }
  // The model in force at a frame of the input.
  const Model& ModelAt(size_t frame) const {
    const Model* model = &m_opening;
    for (const Event& e : m_events) {
      if (e.at > frame) break;
      model = &e.after;
    }
    return *model;
  }
  // Whether the input that the object was given, with flagged calls taken as silence, sounds in all of a..b.
  bool InputPlays(ptrdiff_t a, ptrdiff_t b) const {
    if (a < 0 || static_cast<size_t>(b) > m_sequence.toneFrames) return false;
    return m_unplayed[static_cast<size_t>(b)] == m_unplayed[static_cast<size_t>(a)];
  }

  standin::Host& m_host;
  const Sequence& m_sequence;
  Model m_model;
  const Model m_opening{m_sequence.opening};
  std::optional<ExclusiveSharing> m_sharing;
  Signal m_input;      // interleaved, as it was meant; flagged calls carry NaN in its place
  Signal m_reference;  // the input, silenced where flagged, through a stream that passes it untouched
  Signal m_output;     // what the audio engine plays: zeros where the output is not valid
  std::vector<Call> m_calls;
  std::vector<Event> m_events;
  std::vector<size_t> m_unplayed;  // frames before each frame that the input did not sound in
  uint32_t m_longestCall = 0;
  std::vector<std::string> m_failures;
  Tally m_tally;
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
  } else if (step.flags == BUFFER_VALID) {
    // The audio engine plays nothing of such a call: a gap that no silence check could tell from a fade.
    Fail("a call of " + std::to_string(step.frames) + " frames at " + At(start) +
         " with a valid input left its output flagged " + std::to_string(flags));
  }
  if (flags != BUFFER_VALID) std::ranges::fill(output, 0.0f);
  m_output.insert(m_output.end(), output.begin(), output.end());
  m_calls.push_back({start, step.frames, step.flags, flags, stream.LatencyFrames()});
}

void Playback::Check() {
  CheckDrySide();
  CheckSettledLatency();
  CheckProcessedDelay();
  CheckSilences();
  CheckHighs();
  CheckEnd();
}

// Once the fader has gone over to the dry side, and for as long as it stays there, the output is the
// reference delayed by exactly what GetLatency says. A change of the path just before the bypass or while the
// ring fills may move the dry side's delay, so that such a bypass is checked from where that change has
// settled on: whichever delay the dry side then keeps, GetLatency tells the one that is heard.
void Playback::CheckDrySide() {
  const uint32_t channels = m_model.outputs;
  struct Span {
    size_t began, from, to;
  };
  std::vector<Span> dry;
  const auto open = [&](size_t at, const Model& model) {
    dry.push_back({at, at + model.Delay() + 3 * model.Fade() + 2 * m_longestCall, SIZE_MAX});
  };
  if (m_opening.Bypassed()) open(0, m_opening);
  for (const Event& e : m_events) {
    if (!dry.empty() && dry.back().to == SIZE_MAX && (!e.after.Bypassed() || e.relock)) dry.back().to = e.at;
    if (e.after.Bypassed() && (!e.before.Bypassed() || e.relock)) open(e.at, e.after);
  }
  for (const Event& e : m_events) {
    for (Span& span : dry) {
      if (e.before.Path() != e.after.Path() && e.at + 2 * e.after.Fade() + 2 * m_longestCall >= span.began &&
          e.at < span.from) {
        span.from = std::max(
            span.from, e.at + e.before.Delay() + e.after.Delay() + 3 * e.after.Fade() + 2 * m_longestCall);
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
// figures, or on the dry side one of the delays that the path had while its ring filled (which of them, the
// dry side's own check tells from the output).
void Playback::CheckSettledLatency() {
  size_t settled = 0, next = 0, reported = SIZE_MAX;
  // Until when the path primes after the last return: for the delay it has at the return, and anew for the
  // delay of each change of the path while it primes.
  std::optional<size_t> primedBy;
  Model model = m_opening;
  // The delays that the dry side may keep: those that the path had while the ring filled.
  std::vector<uint32_t> dryDelays = {model.Delay()};
  // Until when the ring may still follow the path: it fills for the delay that the path has when the bypass
  // comes, and a change of the path meanwhile makes it fill anew for the new delay, once the path's own
  // switch has faded out and in again.
  size_t dryUntil = m_opening.Delay() + 3 * m_opening.Fade() + 2 * m_longestCall;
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
        dryUntil = e.at + e.before.Delay() + 3 * e.after.Fade() + 2 * m_longestCall;
      } else if (e.at <= dryUntil) {
        dryDelays.push_back(e.after.Delay());
        if (e.before.Path() != e.after.Path())
          dryUntil = std::max(dryUntil, e.at + e.after.Delay() + 3 * e.after.Fade() + 2 * m_longestCall);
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

// The processed side's delay, measured from the output against what GetLatency tells. Where the path starts,
// at the lock and at each relock, its output is silent until the tone comes through: the first sample above
// -100 dBFS comes within a block of the told delay, neither sooner nor later. Where the tone stops, the
// output is still as loud as before it one block before the told delay, so that the path is not shorter than
// it tells; the processed side's own tails (its upmixer rings at -5 to -8 dB for some 15 ms) keep the quiet
// after a stop from telling more. That the path is not longer after a switch, the silence check shows: the
// switch ends its silence by the told delay. Judged where nothing changes while it is measured.
void Playback::CheckProcessedDelay() {
  const uint32_t channels = m_model.outputs, rate = m_model.rate, tolerance = m_model.Block();
  const size_t window = rate / 1000, steady = rate / 40;  // a period of the tone, and 25 ms
  const auto power = [&](size_t from, size_t frames) {
    double sum = 0;
    for (size_t f = from; f < std::min(from + frames, Frames()); ++f) {
      for (uint32_t c = 0; c < channels; ++c)
        sum += double{m_output[f * channels + c]} * m_output[f * channels + c];
    }
    return sum / static_cast<double>(frames);
  };
  const auto unchanged = [&](size_t from, size_t to) {
    return std::ranges::none_of(m_events,
                                [&](const Event& e) { return e.at + SpanFrames(e) > from && e.at < to; }) &&
           std::ranges::all_of(m_calls, [&](const Call& call) {
             return call.start + call.frames <= from || call.start >= to || call.latency == LatencyAt(from);
           });
  };

  // Starts: the lock and each relock onto the processed side.
  std::vector<size_t> starts = {0};
  for (const Event& e : m_events) {
    if (e.relock) starts.push_back(e.at);
  }
  for (const size_t start : starts) {
    const Model& model = ModelAt(start);
    const uint32_t latency = LatencyAt(start);
    const size_t to = start + latency + tolerance + window;
    const double loud = power(to + steady, steady);
    const bool others =
        std::ranges::any_of(m_events, [&](const Event& e) { return e.at > start && e.at < to; }) ||
        std::ranges::any_of(m_calls, [&](const Call& c) {
          return c.start < to && c.start + c.frames > start && c.latency != latency;
        });
    // The fader goes on from where it was before the lock: a start that follows a bypass, or a return that
    // was still under way, plays the dry side first.
    const bool fromBypass = ModelAt(start - std::min<size_t>(start, 1)).Bypassed() && start > 0;
    const bool returning = std::ranges::any_of(m_events, [&](const Event& e) {
      return e.at <= start && e.at + SpanFrames(e) > start && e.before.Bypassed() != e.after.Bypassed();
    });
    if (model.Bypassed() || model.Refused() || latency != model.Delay() || others || fromBypass ||
        returning || !InputPlays(static_cast<ptrdiff_t>(start), static_cast<ptrdiff_t>(to + 2 * steady)) ||
        loud < 1e-8)
      continue;
    ++m_tally.starts;
    // The path's filters ring ahead of their delay, so the tone counts as through where the power of a
    // period reaches a quarter of its steady level (half its amplitude), which a step that comes at frame q
    // does in the window that begins three quarters of it before q.
    size_t heard = start;
    while (heard < to && power(heard, window) < loud / 4) ++heard;
    heard += window * 3 / 4;
    const ptrdiff_t after = static_cast<ptrdiff_t>(heard - start);
    if (std::abs(after - static_cast<ptrdiff_t>(latency)) <= static_cast<ptrdiff_t>(tolerance)) continue;
    Fail("the path starts at " + At(start) + " and the tone comes through " +
         (heard == to ? "not even " + std::to_string(to - start) : std::to_string(after)) +
         " frames later, where GetLatency tells " + std::to_string(latency));
  }

  // Stops of the tone: the flagged calls and its end.
  const size_t lead = rate * 3 / 200;  // the steady level: 25 ms that end 15 ms before the stop
  const auto played = [&](size_t f) { return m_unplayed[f + 1] == m_unplayed[f]; };
  for (size_t stop = 1; stop <= m_sequence.toneFrames; ++stop) {
    if (!played(stop - 1) || played(stop)) continue;
    const Model& model = ModelAt(stop);
    const uint32_t latency = LatencyAt(stop);
    const size_t heard = stop + latency;  // where the output falls quiet, by GetLatency
    if (model.Bypassed() || model.Refused() || latency != model.Delay() ||
        heard < steady + lead + tolerance ||
        !unchanged(stop - std::min(stop, latency + steady + lead), heard + window) ||
        !InputPlays(static_cast<ptrdiff_t>(stop - std::min(stop, steady + lead + tolerance)),
                    static_cast<ptrdiff_t>(stop)))
      continue;
    ++m_tally.stops;
    const double loud = power(heard - steady - lead, steady);
    const double early = power(heard - tolerance - window, window);
    if (early >= loud / 4) continue;
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << "the tone stops at " << At(stop) << ", and a block before GetLatency's " << latency
         << " frames the processed side is already " << 10 * std::log10(std::max(early, 1e-30) / loud)
         << " dB below its steady level";
    Fail(text.str());
  }
}

// No 10 ms of the output are silent while the input, delayed, sounds: but within the gap that a change of the
// path, a relock or a return that meets a pending restart is designed to leave, and where a mode that
// renders nothing is in place. Gaps that meet are taken together, and a silence must lie wholly inside them.
void Playback::CheckSilences() {
  std::vector<Interval> allowed;
  bool restartPending = false;  // a change of the path while bypassed, which the path makes at the return
  std::optional<size_t> refusedSince;
  if (m_opening.Refused()) refusedSince = 0;
  // Until when the fader primes after a return, and fades in: a change of the path then puts the processor
  // out of step with the dry side, which fades out; after the processor's own switch the fader primes the
  // new delay anew and fades in.
  std::optional<size_t> primingUntil;
  for (const Event& e : m_events) {
    const bool restarts = e.before.Path() != e.after.Path();
    const bool outOfStep = restarts && !e.after.Bypassed() && primingUntil && e.at <= *primingUntil;
    const size_t gap = DesignedGapFrames(e) + (outOfStep ? e.after.Delay() + e.after.Fade() : 0);
    if (restarts || e.relock) allowed.push_back({e.at, e.at + gap});
    if (outOfStep) primingUntil = std::max(*primingUntil, e.at + gap + e.after.Fade() + m_longestCall);
    if (restarts && e.after.Bypassed()) restartPending = true;
    // A return that the same call takes back is none: the fader reads the target once a chunk, and the
    // restart stays pending.
    if (e.before.Bypassed() && !ModelAt(e.at).Bypassed()) {
      if (restartPending || e.relock) allowed.push_back({e.at, e.at + gap});
      restartPending = false;
      primingUntil = e.at + e.after.Delay() + 2 * e.after.Fade() + m_longestCall;
    }
    if (!e.before.Refused() && e.after.Refused()) refusedSince = e.at;
    if (e.before.Refused() && !e.after.Refused() && refusedSince) allowed.push_back({*refusedSince, e.at});
  }
  if (refusedSince && m_model.Refused()) allowed.push_back({*refusedSince, SIZE_MAX});
  std::ranges::sort(allowed, {}, &Interval::from);
  std::vector<Interval> gaps;
  for (const Interval& i : allowed) {
    if (!gaps.empty() && i.from <= gaps.back().to) {
      gaps.back().to = std::max(gaps.back().to, i.to);
    } else {
      gaps.push_back(i);
    }
  }
  const auto inGap = [&](size_t a, size_t b) {
    return std::ranges::any_of(gaps, [&](const Interval& g) { return g.from <= a && b <= g.to; });
  };

  const uint32_t channels = m_model.outputs, window = m_model.rate / 100;
  for (size_t at = 0; at + window <= Frames(); at += window / 4) {
    const auto first = m_output.begin() + static_cast<ptrdiff_t>(at * channels);
    if (!std::all_of(first, first + window * channels, [](float sample) { return sample == 0; })) continue;
    if (inGap(at, at + window)) continue;
    const uint32_t low = std::min(LatencyAt(at), LatencyAt(at + window - 1));
    const uint32_t high = std::max(LatencyAt(at), LatencyAt(at + window - 1));
    if (!InputPlays(static_cast<ptrdiff_t>(at) - high, static_cast<ptrdiff_t>(at + window) - low)) continue;
    std::string gap = "outside any gap that a change leaves";
    for (const Interval& g : gaps) {
      if (g.Meets(at, at + window))
        gap = "past the gap of " + std::to_string(g.to - g.from) + " frames from " + At(g.from);
    }
    Fail("10 ms of silence at " + At(at) + " while the input delayed by GetLatency's " + std::to_string(low) +
         " frames plays, " + gap);
    return;
  }
}

// The loudest energy above 10 kHz at the end of a run that plays the sequence up to `events`, sends those of
// them that leave the bypass as it is, with a return where the sequence is bypassed there, and plays on for
// `frames`: what the processed side has under their settings, once they have settled.
float Playback::ResidualOfTheProcessedSideAfter(const std::vector<const Event*>& events,
                                                size_t frames) const {
  Sequence sequence;
  sequence.opening = m_sequence.opening;
  sequence.steps.assign(m_sequence.steps.begin(),
                        m_sequence.steps.begin() + static_cast<ptrdiff_t>(events[0]->step));
  if (events[0]->before.bypass) sequence.steps.push_back({Step::kSet, 0, BUFFER_VALID, "bypass", 0});
  if (events[0]->before.sysfx) sequence.steps.push_back({Step::kSet, 0, BUFFER_VALID, "disable-sysfx", 0});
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

// Events whose spans meet, or that leave no steady stretch between them, make one change, judged over the
// frames in which any of them may sound.
struct Playback::Change {
  Interval span;
  std::vector<const Event*> events;
};

std::vector<Playback::Change> Playback::Changes() const {
  std::vector<Change> alone;
  for (const Event& e : m_events) alone.push_back({{AudibleFrom(e), e.at + SpanFrames(e)}, {&e}});
  std::ranges::stable_sort(alone, {}, [](const Change& c) { return c.span.from; });
  std::vector<Change> changes;
  for (const Change& c : alone) {
    if (!changes.empty() && c.span.from < changes.back().span.to + SteadyFrames()) {
      changes.back().span.to = std::max(changes.back().span.to, c.span.to);
      changes.back().events.push_back(c.events[0]);
    } else {
      changes.push_back(c);
    }
  }
  for (Change& c : changes) std::ranges::sort(c.events, {}, &Event::step);
  return changes;
}

// Where the output's highs have edges of their own: the start, through its delay; each flagged call's edges,
// at every delay that the output has in the run (a side that is heard later, such as the processed side
// after a return that primes a longer delay, plays the call's edges at its own delay), through the fader's
// chunk; and the end of the tone.
std::vector<Interval> Playback::Rough() const {
  const size_t chunk = 3 * m_model.Block() + m_model.rate / 50;
  std::vector<uint32_t> delays;
  for (const Call& call : m_calls) delays.push_back(call.latency);
  for (const Event& e : m_events) delays.insert(delays.end(), {e.before.Delay(), e.after.Delay()});
  std::ranges::sort(delays);
  delays.erase(std::unique(delays.begin(), delays.end()), delays.end());
  std::vector<Interval> rough = {{0, m_calls.front().latency + chunk}};
  for (const Call& call : m_calls) {
    if (call.in == BUFFER_VALID) continue;
    for (const uint32_t d : delays) rough.push_back({call.start + d, call.start + call.frames + d + chunk});
  }
  rough.push_back({m_sequence.toneFrames, SIZE_MAX});
  return rough;
}

// Around each change, the energy above 10 kHz stays within 20 dB of what it is in the steady output just
// before the change and just before the next one, or of -120 dBFS, where the output counts as silent. Where
// the processed side may sound inside a change but at neither end (between two stretches of the dry side or
// of a mode that renders nothing), its residual where it last played steadily counts too. A bypass that
// comes with other changes in one call lets the processed side play under them while the fader prepares and
// fades out; what it has there is measured by a run that makes the other changes alone.
void Playback::CheckHighs() {
  const std::vector<float> envelope = HighsEnvelope(m_output, m_model.outputs, m_model.rate);
  const size_t reach = SteadyFrames();
  const std::vector<Interval> rough = Rough();
  const std::vector<Change> changes = Changes();
  const auto loudest = [&](size_t a, size_t b) {
    float level = kNoLevel;
    for (size_t f = a; f < std::min(b, envelope.size()); ++f) level = std::max(level, envelope[f]);
    return level;
  };
  const auto processed = [](const Model& model) { return !model.Bypassed() && !model.Refused(); };
  const float crossfadeHighs = LinearCrossfadeHighs(m_model.rate, m_model.Fade());
  float processedResidual = kNoLevel;  // of the processed side where it last played steadily
  for (size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    const Interval& span = change.span;
    const Model &first = change.events.front()->before, &last = change.events.back()->after;
    m_tally.changes += change.events.size();
    const size_t next = i + 1 < changes.size() ? changes[i + 1].span.from : m_sequence.toneFrames;
    const Interval judged = {span.from - std::min(span.from, reach), next};
    const bool edge = span.from < reach || span.to + reach > next ||
                      AnyMeets({rough.front(), rough.back()}, judged.from, judged.to);
    const bool relock = std::ranges::any_of(change.events, [](const Event* e) { return e->relock; });
    const bool flagged = AnyMeets(rough, judged.from, judged.to);
    const float before = edge ? kNoLevel : loudest(span.from - reach, span.from);
    const float settled = edge ? kNoLevel : loudest(next - reach, next);
    if (!edge && !flagged && processed(first)) processedResidual = before;
    const bool heardInside =
        !processed(first) && !processed(last) && std::ranges::any_of(change.events, [](const Event* e) {
          return !e->before.Bypassed() || !e->after.Bypassed();
        });
    const bool unknown = heardInside && processedResidual == kNoLevel;
    if (!edge && !flagged && processed(last)) processedResidual = settled;
    if (edge || flagged || relock) {
      // One reason for each change, in this order.
      (relock ? m_tally.nearRelock : edge ? m_tally.nearEdge : m_tally.nearFlagged) += change.events.size();
      continue;
    }
    m_tally.judged += change.events.size();
    // A bypass switch crossfades linearly, as it is meant to, and where the sides differ much in level its
    // corners can stand above a quiet residual.
    const bool switches = std::ranges::any_of(
        change.events, [](const Event* e) { return e->before.Bypassed() != e->after.Bypassed(); });
    const float crossfade = switches ? crossfadeHighs + LoudestPowerDb(span.from, span.to) : kNoLevel;
    const auto worst = std::max_element(envelope.begin() + static_cast<ptrdiff_t>(span.from),
                                        envelope.begin() + static_cast<ptrdiff_t>(span.to));
    const auto within = [&](float steady) { return *worst <= std::max(steady + kClickBound, crossfade); };
    float steady = std::max({before, settled, heardInside ? processedResidual : kNoLevel, kQuiet});
    if (within(steady)) continue;
    // Only then, for they take runs of their own: where the processed side has not yet played steadily, a
    // run that returns to it tells its residual; and the processed side under the other changes of each call
    // that turns the bypass on.
    if (unknown) {
      steady = std::max(
          steady, ResidualOfTheProcessedSideAfter(change.events, span.to - change.events[0]->at + 2 * reach));
    }
    for (size_t k = 0; k < change.events.size();) {
      size_t end = k;
      while (end < change.events.size() && change.events[end]->at == change.events[k]->at) ++end;
      const std::vector<const Event*> call(change.events.begin() + static_cast<ptrdiff_t>(k),
                                           change.events.begin() + static_cast<ptrdiff_t>(end));
      const bool withOthers = std::ranges::any_of(
          call, [&](const Event* e) { return !SwitchesTheBypass(m_sequence.steps[e->step]); });
      if (!call.front()->before.Bypassed() && call.back()->after.Bypassed() && withOthers)
        steady =
            std::max(steady, ResidualOfTheProcessedSideAfter(call, span.to - call.front()->at + 2 * reach));
      k = end;
    }
    if (within(steady)) continue;
    std::string what;
    for (const Event* e : change.events) what += (what.empty() ? "" : " and ") + e->text + " at " + At(e->at);
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << "energy above 10 kHz of " << *worst << " dBFS at "
         << At(static_cast<size_t>(worst - envelope.begin())) << ", after " << what << ", against a steady "
         << steady << " dBFS (+" << *worst - steady << " dB)";
    if (switches) text << " and a linear crossfade's " << crossfade << " dBFS";
    Fail(text.str());
  }
}

// What follows the tone falls below -120 dBFS within the delay and 1.5 s.
void Playback::CheckEnd() {
  const uint32_t channels = m_model.outputs, rate = m_model.rate;
  const size_t end = m_sequence.toneFrames;
  const size_t quiet = end + LatencyAt(end) + rate * 3 / 2;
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

// The integer keys as they stood when the seeds of FoundSequences were kept: what their sequences are made
// of.
const std::vector<IntegerKey>& KeptIntegerKeys() {
  static const std::vector<IntegerKey> keys = {
      {"path-mode", 0, 2},
      {"content-classifier-disable", 0, 1},
      {"harmonic-bass-enable", 0, 1},
      {"system-gain", -2080, 480},
      {"calibration-boost", 0, 192},
      {"volmax-boost", 0, 192},
      {"pregain", -2080, 480},
      {"postgain", -2080, 480},
      {"volume-modeler-calibration", -320, 320},
      {"volume-leveler-out-target", -640, 0},
      {"volume-leveler-in-target", -640, 0},
      {"volume-modeler-enable", 0, 1},
      {"ieq-enable", 0, 1},
      {"volume-leveler-enable", 0, 1},
      {"volume-leveler-amount", 0, 10},
      {"ieq-amount", 0, 16},
      {"bass-enhancer-enable", 0, 1},
      {"bass-enhancer-boost", 0, 384},
      {"bass-enhancer-cutoff-frequency", 20, 2000},
      {"bass-enhancer-width", 2, 64},
      {"audio-optimizer-enable", 0, 1},
      {"graphic-equalizer-enable", 0, 1},
      {"regulator-enable", 0, 1},
      {"regulator-speaker-dist-enable", 0, 1},
      {"regulator-relaxation-amount", 0, 144},
      {"regulator-timbre-preservation", 0, 16},
      {"regulator-overdrive", 0, 192},
      {"mi-ieq-steering-enable", 0, 1},
      {"mi-qv-leveler-steering-enable", 0, 1},
      {"mi-dialog-enhancer-steering-enable", 0, 1},
      {"mi-surround-compressor-steering-enable", 0, 1},
      {"surround-decoder-enable", 0, 1},
      {"surround-boost", 0, 96},
      {"dialog-enhancer-ducking", 0, 16},
      {"dialog-enhancer-amount", 0, 16},
      {"dialog-enhancer-enable", 0, 1},
      {"mi-virtualizer-steering-enable", 0, 1},
      {"bass-extraction-enable", 0, 1},
      {"bass-extraction-cutoff-frequency", 45, 200},
      {"height-filter-mode", 0, 2},
      {"virtualizer-front-speaker-angle-set", 0, 30},
      {"virtualizer-height-speaker-angle-set", 0, 30},
      {"virtualizer-surround-speaker-angle-set", 0, 30},
      {"volume-leveler-drc-enable", 0, 1},
      {"eyes-tracking-enable", 0, 1},
      {"volume-leveler-compressor-enable", 0, 1},
      {"advanced-speaker-virtualizer-start-bin", 0, 76},
      {"dynamic-speaker-optimization-amount", 0, 8},
      {"listener-z-distance", 40, 400},
  };
  return keys;
}

Sequence RandomSequence(uint64_t seed, const std::vector<IntegerKey>& keys = IntegerKeys()) {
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
      const IntegerKey& key = keys[random.Below(static_cast<uint32_t>(keys.size()))];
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

// Empty, or what went wrong, with the whole sequence; adds what the run judged to `tally`.
std::string Judge(standin::Host& host, uint64_t seed, const Sequence& sequence, Tally& tally) {
  const Playback run(host, sequence);
  tally += run.Judged();
  if (run.Failures().empty()) return {};
  std::string text = "seed " + std::to_string(seed) + ":\n";
  for (const std::string& failure : run.Failures()) text += "  " + failure + "\n";
  return text + Describe(sequence) + "Run it alone with VELMAR_SEQUENCE_SEEDS=" + std::to_string(seed) + "-" +
         std::to_string(seed) + " PRESETS=windows-x64 scripts/test 'windows-x64/.*Sequences.Random'";
}

void PrintTally(const std::string& what, const Tally& tally) {
  std::printf("%s: %s\n", what.c_str(), tally.Text().c_str());
  std::fflush(stdout);
}

class Sequences : public DllTest, public testing::WithParamInterface<uint32_t> {
 protected:
  Sequences() : DllTest(LogLevel::kError) {}
};

TEST_P(Sequences, Random) {
  const auto [first, last] = Seeds();
  Tally tally;
  for (uint64_t seed = first; seed <= last; ++seed) {
    if (seed % kShards != GetParam()) continue;
    const std::string failure = Judge(host, seed, RandomSequence(seed), tally);
    if (!failure.empty()) ADD_FAILURE() << failure;
  }
  PrintTally("seeds " + std::to_string(first) + " to " + std::to_string(last) + ", shard " +
                 std::to_string(GetParam()),
             tally);
}

INSTANTIATE_TEST_SUITE_P(Shards, Sequences, testing::Range(0u, kShards));

// A digest of all that makes a sequence, so that a kept one is known to be the one that found its fault.
uint64_t Fingerprint(const Sequence& sequence) {
  std::ostringstream text;
  const Opening& o = sequence.opening;
  text << o.rate << ' ' << o.formFactor << ' ' << o.inputs << ' ' << o.outputs << ' ' << o.harmonicBass << ' '
       << Words(o.outputMode) << ' ' << o.sharing << ' ' << o.sharingMs << ' ' << o.bypass << ' '
       << o.passedThrough << ' ' << sequence.toneFrames << '\n';
  for (const Step& step : sequence.steps) {
    text << int{step.kind} << ' ' << step.frames << ' ' << step.flags << ' ' << step.name << ' ' << step.value
         << ' ' << Words(step.words) << '\n';
  }
  uint64_t hash = 0xCBF29CE484222325u;  // 64-bit FNV-1a
  for (const char c : text.str()) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3u;
  return hash;
}

// The events of a sequence with the frame at which each comes, by the model alone.
std::vector<Event> EventsOf(const Sequence& sequence) {
  std::vector<Event> events;
  Model model(sequence.opening);
  size_t frame = 0;
  for (size_t i = 0; i < sequence.steps.size(); ++i) {
    const Step& step = sequence.steps[i];
    if (step.kind == Step::kCall) {
      frame += step.frames;
      continue;
    }
    Event event = {frame, i, model, model, step.kind == Step::kRelock, ""};
    model.Apply(step);
    event.after = model;
    events.push_back(event);
  }
  return events;
}

bool Returns(const Event& e) { return e.before.Bypassed() && !e.after.Bypassed(); }
bool BypassesAnew(const Event& e) { return !e.before.Bypassed() && e.after.Bypassed(); }

// Whether a sequence still meets the situation in which its seed found a fault.
using Situation = bool (*)(const Sequence&, const std::vector<Event>&);

// A return, then the bypass again while it primes; `endsSharing` asks that a change in the bypass's own call
// ends audio sharing.
bool BypassWhileAReturnPrimes(const std::vector<Event>& events, bool endsSharing) {
  for (const Event& r : events) {
    if (!Returns(r)) continue;
    for (const Event& b : events) {
      if (b.at <= r.at || b.at > r.at + r.after.Delay() + r.after.Fade() || !BypassesAnew(b)) continue;
      const bool ends = std::ranges::any_of(
          events, [&](const Event& e) { return e.at == b.at && e.before.Sharing() && !e.after.Sharing(); });
      if (ends || !endsSharing) return true;
    }
  }
  return false;
}

struct Kept {
  uint64_t seed, fingerprint;
  const char* fault;
  Situation situation;
};

const Kept kKept[] = {
    {13, 0x1028B90BA96A8172u,
     "an invalid call just after a bypass switch left flagged valid with every sample unwritten",
     [](const Sequence& s, const std::vector<Event>& events) {
       size_t frame = 0;
       for (const Step& step : s.steps) {
         const bool soonAfter = std::ranges::any_of(events, [&](const Event& e) {
           return SwitchesTheBypass(s.steps[e.step]) && e.at <= frame && frame <= e.at + s.opening.rate / 10;
         });
         if (step.kind == Step::kCall && step.flags == BUFFER_INVALID && soonAfter) return true;
         frame += step.frames;
       }
       return false;
     }},
    {14, 0x7443380E37BBD55Au,
     "audio sharing turned off while bypassed: GetLatency told the new delay, the dry side kept the old",
     [](const Sequence&, const std::vector<Event>& events) {
       return std::ranges::any_of(events, [](const Event& e) {
         return e.before.Bypassed() && e.after.Bypassed() && e.before.Sharing() && !e.after.sharingEnabled;
       });
     }},
    {16, 0x5762C14E8BCF7FEBu, "spatial-enable turned on while bypassed: the same",
     [](const Sequence&, const std::vector<Event>& events) {
       return std::ranges::any_of(events, [](const Event& e) {
         return e.before.Bypassed() && e.after.Bypassed() && e.before.Sharing() && e.after.spatial;
       });
     }},
    {29, 0xD55AA37E24467B9Au, "the return after a lock that began bypassed fell silent for 10 ms",
     [](const Sequence& s, const std::vector<Event>& events) {
       const auto first = std::ranges::find_if(
           events, [](const Event& e) { return Returns(e) || BypassesAnew(e) || e.relock; });
       return s.opening.bypass && first != events.end() && Returns(*first);
     }},
    {48, 0x5306E3C4C0C72DAAu, "GetLatency after the first call told the delay without audio sharing",
     [](const Sequence& s, const std::vector<Event>&) { return Model(s.opening).Sharing(); }},
    {104, 0xFCC2BB19A1B57B55u,
     "a return after the delay moved while bypassed: the dry side keeps its delay until it has faded out",
     [](const Sequence&, const std::vector<Event>& events) {
       bool moved = false;
       for (const Event& e : events) {
         if (e.before.Bypassed() && e.after.Bypassed() && e.before.Delay() != e.after.Delay()) moved = true;
         if (BypassesAnew(e)) moved = false;
         if (Returns(e) && moved) return true;
       }
       return false;
     }},
    {20105, 0x9F5297E9309D6E6Fu,
     "a bypass while a return primed a longer delay: the dry side, still heard, keeps its own",
     [](const Sequence&, const std::vector<Event>& events) {
       return BypassWhileAReturnPrimes(events, false);
     }},
    {59164, 0x87CE14C4230B8FCEu,
     "the same, where a change in the bypass's call ended audio sharing while the return primed",
     [](const Sequence&, const std::vector<Event>& events) {
       return BypassWhileAReturnPrimes(events, true);
     }},
    {4412, 0xAB84C51F745082E0u,
     "a flagged call while a return primed a longer delay: the processed side plays its edges at its own "
     "delay",
     [](const Sequence& s, const std::vector<Event>& events) {
       size_t frame = 0;
       for (const Step& step : s.steps) {
         const bool priming = std::ranges::any_of(events, [&](const Event& e) {
           return Returns(e) && e.at <= frame && frame < e.at + e.after.Delay() &&
                  e.after.Delay() > e.before.Block() * 8;
         });
         if (step.kind == Step::kCall && step.flags != BUFFER_VALID && priming) return true;
         frame += step.frames;
       }
       return false;
     }},
    {4954, 0x9EA47439E2650BC7u,
     "a relock's start, heard after its delay, in the span of a change that its call's other events began",
     [](const Sequence&, const std::vector<Event>& events) {
       return std::ranges::any_of(events, [&](const Event& r) {
         return r.relock && std::ranges::any_of(events, [&](const Event& e) {
                  return e.at > r.at && e.at < r.at + r.after.Delay() && e.before.Path() != e.after.Path();
                });
       });
     }},
    {10715, 0x0560B1242EB85008u,
     "a relock while bypassed, with a return in its call: the new lock plays the dry side first",
     [](const Sequence&, const std::vector<Event>& events) {
       return std::ranges::any_of(events, [&](const Event& r) {
         return r.relock && r.before.Bypassed() &&
                std::ranges::any_of(events, [&](const Event& e) { return e.at == r.at && Returns(e); });
       });
     }},
    {39500, 0xAA028682F8289BF2u,
     "a change of the path while the ring fills for a bypass, after another had it fill anew: the dry side "
     "takes the delay of the second",
     [](const Sequence&, const std::vector<Event>& events) {
       return std::ranges::any_of(events, [&](const Event& b) {
         if (!b.after.Bypassed() || b.before.Bypassed()) return false;
         const auto changes = [&](const Event& e) {
           return e.at > b.at && e.after.Bypassed() && e.before.Path() != e.after.Path();
         };
         const auto first = std::ranges::find_if(events, changes);
         return first != events.end() && first->at <= b.at + b.before.Delay() &&
                std::ranges::any_of(events, [&](const Event& e) {
                  return changes(e) && e.at > b.at + b.before.Delay() + 3 * b.after.Fade() &&
                         e.at <= first->at + first->after.Delay() + 3 * first->after.Fade();
                });
       });
     }},
    {45837, 0x05EE4281D1253C69u,
     "a return that its own call takes back, while a restart is pending: the restart comes at the next "
     "return",
     [](const Sequence&, const std::vector<Event>& events) {
       return std::ranges::any_of(events, [&](const Event& r) {
         return Returns(r) && std::ranges::any_of(events, [&](const Event& b) {
                  return b.at == r.at && b.step > r.step && BypassesAnew(b);
                });
       });
     }},
    {11075, 0x43022B684418C006u,
     "a change of the path while a return primes: the fader primes the new delay anew after the switch",
     [](const Sequence&, const std::vector<Event>& events) {
       return std::ranges::any_of(events, [&](const Event& r) {
         return Returns(r) && std::ranges::any_of(events, [&](const Event& e) {
                  return e.at > r.at && e.at <= r.at + r.after.Delay() && !e.after.Bypassed() &&
                         e.before.Path() != e.after.Path();
                });
       });
     }},
};

class FoundSequences : public DllTest {
 protected:
  FoundSequences() : DllTest(LogLevel::kError) {}
};

// Seeds that found a fault, each with the sequence that it made then, whatever the keys or the fixed set
// become.
TEST_F(FoundSequences, StayMended) {
  Tally tally;
  for (const Kept& kept : kKept) {
    const Sequence sequence = RandomSequence(kept.seed, KeptIntegerKeys());
    EXPECT_EQ(Fingerprint(sequence), kept.fingerprint)
        << "seed " << kept.seed << " no longer makes the sequence that found its fault";
    EXPECT_TRUE(kept.situation(sequence, EventsOf(sequence)))
        << "seed " << kept.seed << " no longer meets its situation: " << kept.fault << "\n"
        << Describe(sequence);
    const std::string failure = Judge(host, kept.seed, sequence, tally);
    EXPECT_TRUE(failure.empty()) << kept.fault << "\n" << failure;
  }
  PrintTally("the kept seeds", tally);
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
  Tally tally;
  for (const uint32_t rate : kRates) {
    if (kEmulated && rate != 48000) continue;
    for (const State& state : kStates) {
      for (const std::vector<Step>& event : kEvents) {
        if (kEmulated && ((&state - kStates) + (&event - kEvents)) % 3 != 0) continue;
        const Sequence sequence = Cell(rate, state, event);
        const Playback run(host, sequence);
        tally += run.Judged();
        for (const std::string& failure : run.Failures())
          ADD_FAILURE() << state.name << ", then " << EventName(event) << ": " << failure << "\n"
                        << Describe(sequence);
      }
    }
  }
  PrintTally("the state machine", tally);
}

}  // namespace
}  // namespace test
