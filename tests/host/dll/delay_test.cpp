// The delay that the object reports against the delay that its audio meets, and the audio that it still
// holds when the input falls silent or comes back after a switch.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "tests/host/dll/dll_test.h"
#include "tests/host/dll/reference_engine.h"

namespace test {
namespace {

constexpr size_t kClickAt = 1000;
constexpr int32_t kSharing = -1;  // in place of a mode: 5.1 in four channels, of which two are shared
constexpr size_t kLongestDelay = 768 + 1024 + 38400;

struct Case {
  const char* name;
  int32_t mode;
  bool harmonicBass = false;
  int32_t sharingMs = 0;
  InitForm form = InitForm::kThird;
  uint32_t period = 480;
};

// Audio sharing with 100 ms, of 5.1 in four channels.
void ConfigureSharing(Endpoint& target) {
  target.SetRecord("output-mode", FirstChannelsOfSix(4));
  target.Set("audio-sharing-enable", 1);
  target.Set("audio-sharing-latency", 100);
}

class Delay : private ExclusiveSharing, public DllTest {
 protected:
  void Configure(Endpoint& target, const Case& c) {
    target.Set("harmonic-bass-enable", c.harmonicBass);
    target.Set("extended-bed-enable", c.mode == MIVO_VR_MODE_ADVANCED_SPEAKERS);
    target.Set("audio-sharing-enable", c.mode == kSharing);
    target.Set("audio-sharing-latency", c.sharingMs);
    if (c.mode == kSharing) {
      target.SetRecord("output-mode", FirstChannelsOfSix(4));
    } else {
      target.Set("output-mode", c.mode);
    }
  }
};

// Where the loudest output of a click in the front left input lands, counted from the click.
size_t ClickDelay(Stream& stream, uint32_t period = 0, size_t longest = kLongestDelay) {
  Audio input(stream.Format().inputChannels, Signal(kClickAt + longest + 4096));
  input[0][kClickAt] = 0.5f;
  const Audio output = Play(stream, input, period);
  size_t loudest = 0;
  float level = 0;
  for (const Signal& signal : output) {
    for (size_t i = 0; i < signal.size(); ++i) {
      if (std::abs(signal[i]) > level) level = std::abs(signal[loudest = i]);
    }
  }
  EXPECT_GT(level, 0.01f) << "the click did not come through";
  return loudest - kClickAt;
}

const Case kCases[] = {
    {"mono", MIVO_VR_MODE_MONO, false, 0, InitForm::kFirst, 1},
    {"stereo", MIVO_VR_MODE_STEREO, true, 0, InitForm::kSecond, 2000},
    {"stereo matrix", MIVO_VR_MODE_STEREO_MATRIX_ENCODED},
    {"5.1", MIVO_VR_MODE_5_1, true, 0, InitForm::kFirst, 480},
    {"5.1 matrix", MIVO_VR_MODE_5_1_MATRIX_ENCODED, false, 0, InitForm::kSecond, 1},
    {"7.1", MIVO_VR_MODE_7_1, true, 0, InitForm::kThird, 2000},
    {"5.1.2", MIVO_VR_MODE_5_1_2},
    {"7.1.2", MIVO_VR_MODE_7_1_2, true},
    {"headphones", MIVO_VR_MODE_HEADPHONES, false, 0, InitForm::kFirst, 2000},
    {"headphones with heights", MIVO_VR_MODE_HEADPHONES_HEIGHTS, true, 0, InitForm::kSecond, 480},
    {"speaker pairs", MIVO_VR_MODE_SPEAKER_PAIRS, false, 0, InitForm::kThird, 1},
    {"speaker pairs with heights", MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS, true, 0, InitForm::kFirst, 480},
    {"stereo speakers", MIVO_VR_MODE_STEREO_SPEAKERS, true, 0, InitForm::kSecond, 2000},
    {"stereo speakers with heights", MIVO_VR_MODE_STEREO_SPEAKERS_HEIGHTS},
    {"advanced speakers", MIVO_VR_MODE_ADVANCED_SPEAKERS, true, 0, InitForm::kFirst, 1},
    {"sharing, no latency", kSharing, false, 0, InitForm::kSecond, 480},
    {"sharing, 100 ms", kSharing, false, 100, InitForm::kFirst, 2000},
    {"sharing, 100 ms, harmonic bass", kSharing, true, 100, InitForm::kThird, 1},
    {"sharing, 800 ms", kSharing, false, 800, InitForm::kThird, 2000},
    {"sharing, 800 ms, harmonic bass", kSharing, true, 800, InitForm::kSecond, 480},
};

TEST_F(Delay, TheReportedLatencyIsTheDelayThatAClickMeetsOnBothPaths) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Configure(endpoint, c);
    Stream stream(endpoint, c.form);
    stream.Lock({.inputChannels = 6});
    const uint32_t reported = stream.LatencyFrames();
    EXPECT_EQ(reported, 768 + (c.harmonicBass ? 1024 : 0) + 48 * c.sharingMs);
    Play(stream, Audio(6, Signal(c.period)), c.period);
    EXPECT_EQ(stream.LatencyFrames(), reported) << "after the first period";
    EXPECT_EQ(ClickDelay(stream, c.period), reported);
    endpoint.Set("bypass", 1);
    ClickDelay(stream, c.period);  // the fade
    EXPECT_EQ(ClickDelay(stream, c.period), reported) << "bypassed";
    endpoint.Set("bypass", 0);
  }
}

// 800 ms at 192 kHz in four channels is twice what the fader's own line holds.
TEST_F(Delay, ALongDryDelayTakesItsMemoryAtLock) {
  Configure(endpoint, {"sharing, 800 ms", kSharing, false, 800});
  endpoint.SetRecord("output-mode", FirstChannelsOfSix(6));
  endpoint.Set("bypass", 1);
  Stream stream(endpoint);
  stream.Lock({192000, 6, 4});
  ASSERT_EQ(stream.LatencyFrames(), 3072u + 153'600);
  EXPECT_EQ(ClickDelay(stream, 1920, 3072 + 153'600), stream.LatencyFrames());
}

TEST_F(Delay, AStreamThatPassesUntouchedReportsNone) {
  for (const GUID& mode : {AUDIO_SIGNALPROCESSINGMODE_RAW, AUDIO_SIGNALPROCESSINGMODE_NOTIFICATION}) {
    Stream stream(endpoint, InitForm::kSecond, mode);
    stream.Lock();
    EXPECT_EQ(stream.LatencyFrames(), 0u);
    EXPECT_EQ(ClickDelay(stream), 0u);
  }

  endpoint.Set("max-instances", 1);
  Stream first(endpoint), second(endpoint);
  first.Lock();
  second.Lock();
  EXPECT_EQ(first.LatencyFrames(), 768u);
  EXPECT_EQ(second.LatencyFrames(), 0u);
  EXPECT_EQ(ClickDelay(second), 0u);
  first.Unlock();
  second.Unlock();
  endpoint.Remove("max-instances");

  first.Lock({176400});
  EXPECT_EQ(first.LatencyFrames(), 3072u);
  first.Unlock();
  first.LockWithoutAsking({22050});
  EXPECT_EQ(first.LatencyFrames(), 0u);
  EXPECT_EQ(ClickDelay(first), 0u);
}

// The level of 20 ms windows of noise through a bypass and back: the two paths have the same level here, and
// any step between them would dip where they are mixed.
TEST_F(Delay, AFadeMixesTwoPathsInStep) {
  const Case c = {"sharing, 100 ms, harmonic bass", kSharing, true, 100};
  Configure(endpoint, c);
  endpoint.SetRecord("output-mode", {MIVO_VR_MODE_STEREO, 2, 0});
  Stream stream(endpoint);
  stream.Lock();
  const Audio input = uncorrelated_noise(2, -30, 48000);
  const double steady = rms_db(settled(Play(stream, input)[0]));
  for (const int32_t bypass : {1, 0}) {
    endpoint.Set("bypass", bypass);
    const Signal output = Play(stream, input)[0];
    for (size_t at = 0; at + 960 <= output.size(); at += 960)
      EXPECT_NEAR(rms_db(Samples(output).subspan(at, 960)), steady, 1) << "bypass " << bypass << " at " << at;
  }
}

// Periods of noise, then silent buffers: heard are the samples of valid buffers, and the samples of a buffer
// that says it is silent must be zeros. Valid zeros in place of the silent buffers show what is held.
TEST_F(Delay, ValidBuffersCarryAllThatIsHeldAndSilentOnesNothing) {
  const Case cases[] = {{"10 ms", MIVO_VR_MODE_STEREO},
                        {"2,000 frames", MIVO_VR_MODE_STEREO, false, 0, InitForm::kThird, 2000},
                        {"1 frame", MIVO_VR_MODE_STEREO, false, 0, InitForm::kThird, 1},
                        {"harmonic bass", MIVO_VR_MODE_STEREO, true},
                        {"sharing, 100 ms", kSharing, false, 100},
                        {"bypassed", MIVO_VR_MODE_STEREO}};
  const Audio noise = uncorrelated_noise(6, -20, 9600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(endpoint, c);
    endpoint.Set("bypass", std::string_view(c.name) == "bypassed");
    const auto render = [&](APO_BUFFER_FLAGS afterwards, size_t& validFrames) {
      Stream stream(endpoint);
      stream.Lock({.inputChannels = 6});
      Play(stream, noise, c.period);
      validFrames = 0;
      Signal heard, input(6 * c.period), output(2 * c.period);
      for (size_t frame = 0; frame < 12000; frame += c.period) {
        std::ranges::fill(input, afterwards == BUFFER_SILENT ? NAN : 0.0f);
        std::ranges::fill(output, NAN);
        const APO_BUFFER_FLAGS flags = stream.ProcessPeriod(input, output, afterwards);
        if (flags == BUFFER_SILENT) {
          EXPECT_EQ(std::ranges::count(output, 0.0f), std::ssize(output)) << "at " << frame;
          std::ranges::fill(output, 0.0f);
        } else {
          validFrames = frame + c.period;
        }
        heard.insert(heard.end(), output.begin(), output.end());
      }
      return heard;
    };
    size_t all = 0, tail = 0;
    const Signal expected = render(BUFFER_VALID, all), heard = render(BUFFER_SILENT, tail);
    const size_t delay = 768 + (c.harmonicBass ? 1024 : 0) + 48 * c.sharingMs;
    EXPECT_GE(tail, delay);
    EXPECT_LT(tail, delay + c.period);
    // What the delay holds; beyond it, the filters ring on for a little while below -80 dBFS.
    double lost = 0;
    for (size_t i = 0; i < 2 * delay; ++i) lost = std::max(lost, std::abs(double{expected[i]} - heard[i]));
    EXPECT_EQ(lost, 0);
  }
}

// A tone, a switch away from the processed path, silence, and the switch undone: nothing of the tone may
// come back.
TEST_F(Delay, NothingFromBeforeASwitchSoundsAfterItsReturn) {
  const struct {
    const char* name;
    EndpointFormFactor formFactor;
    int32_t mode;
    const char* key;
    int32_t away, back;
  } cases[] = {
      {"harmonic bass", Speakers, MIVO_VR_MODE_STEREO, "bypass", 1, 0},
      {"headphones", Headphones, MIVO_VR_MODE_HEADPHONES, "bypass", 1, 0},
      {"leveler", Speakers, MIVO_VR_MODE_STEREO, "bypass", 1, 0},
      {"a refused mode", Speakers, MIVO_VR_MODE_STEREO, "output-mode", MIVO_VR_MODE_ADVANCED_SPEAKERS,
       MIVO_VR_MODE_STEREO},
      {"audio sharing", Speakers, kSharing, "audio-sharing-enable", 0, 1},
      {"spatial", Speakers, kSharing, "spatial-enable", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Endpoint target(host, c.formFactor);
    target.Set("output-mode", c.mode);
    if (c.mode == kSharing) ConfigureSharing(target);
    target.Set("harmonic-bass-enable", std::string_view(c.name) == "harmonic bass");
    target.Set("volume-leveler-enable", std::string_view(c.name) == "leveler");
    target.Set("volume-leveler-amount", 10);
    Stream stream(target);
    stream.Lock({.inputChannels = 6});
    const Signal tone = sine(1000, -20, 24000, 48000);
    Play(stream, Audio(6, tone));
    target.Set(c.key, c.away);
    Play(stream, Audio(6, tone));
    Play(stream, Audio(6, Signal(24000)));
    target.Set(c.key, c.back);
    EXPECT_LT(db_from_amplitude(peak(Play(stream, Audio(6, Signal(48000))))), -100);
  }
}

using test::LoudestHighs;

// The loudest 5 ms above 10 kHz in any channel.
double LoudestHighs(const Audio& audio, uint32_t rate) {
  double loudest = -400;
  for (const Signal& channel : audio) loudest = std::max(loudest, LoudestHighs(channel, rate));
  return loudest;
}

// A 1 kHz tone at -20 dBFS in every input, handed out piece by piece without a break.
class Tone {
 public:
  Tone(uint32_t channels, uint32_t rate) : m_channels(channels), m_rate(rate) {}
  Audio Next(size_t frames) {
    const double phase =
        2 * std::numbers::pi * std::fmod(1000.0 * static_cast<double>(m_played), m_rate) / m_rate;
    m_played += frames;
    return Audio(m_channels, sine(1000, -20, frames, m_rate, phase));
  }

 private:
  uint32_t m_channels, m_rate;
  size_t m_played = 0;
};

TEST_F(Delay, NoSwitchClicks) {
  const struct {
    const char* name;
    int32_t mode;
    const char* key;
    std::vector<int32_t> values;
  } cases[] = {
      {"bypass", MIVO_VR_MODE_STEREO, "bypass", {1, 0}},
      {"a refused mode",
       MIVO_VR_MODE_STEREO,
       "output-mode",
       {MIVO_VR_MODE_ADVANCED_SPEAKERS, MIVO_VR_MODE_STEREO}},
      {"audio sharing", kSharing, "audio-sharing-enable", {0, 1}},
      {"spatial", kSharing, "spatial-enable", {1, 0}},
      {"sharing latency", kSharing, "audio-sharing-latency", {0, 800, 100}},
  };
  const Audio tone(6, sine(1000, -20, 24000, 48000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    endpoint.Set("output-mode", c.mode);
    if (c.mode == kSharing) ConfigureSharing(endpoint);
    Stream stream(endpoint);
    stream.Lock({.inputChannels = 6});
    Play(stream, tone);
    const double steady = LoudestHighs(Play(stream, tone)[0]);
    EXPECT_LT(steady, -60);
    for (const int32_t value : c.values) {
      endpoint.Set(c.key, value);
      for (int half = 0; half < 4; ++half)
        EXPECT_LT(LoudestHighs(Play(stream, tone)[0]), steady + 20) << c.key << " " << value << ", " << half;
    }
    endpoint.Set("spatial-enable", 0);
    endpoint.Set("audio-sharing-enable", 0);
  }
}

// A bypassed stream (from its lock, or after it was processed) on a stereo endpoint that renders 5.1 for a
// peer, and what was changed while it was bypassed. Where nothing moved the delay of the processed path, the
// two sides are in step.
struct Return {
  const char* name;
  bool harmonicBass;
  int32_t lockedMs;
  const char* key = nullptr;
  int32_t value = 0;
  bool inStep = true;
  bool processedFirst = false;  // else locked bypassed
};

const Return kReturns[] = {
    {"0 ms", false, 0},
    {"0 ms, harmonic bass", true, 0},
    {"100 ms", false, 100},
    {"100 ms, harmonic bass", true, 100},
    {"800 ms", false, 800},
    {"800 ms, harmonic bass", true, 800},
    {"100 to 200 ms", false, 100, "audio-sharing-latency", 200, false},
    {"100 to 0 ms", false, 100, "audio-sharing-latency", 0, false},
    {"sharing off", false, 100, "audio-sharing-enable", 0, false},
    {"spatial on", false, 0, "spatial-enable", 1},
    {"100 to 200 ms, after processing", false, 100, "audio-sharing-latency", 200, false, true},
    {"spatial on, after processing", false, 0, "spatial-enable", 1, true, true},
};

constexpr size_t kPeriod = 480;

class Returning : private ExclusiveSharing, public DllTest {
 protected:
  // Locks, bypassed or to play `before` processed first, plays `before` bypassed and makes the case's change
  // while still bypassed.
  std::unique_ptr<Stream> LockBypassed(const Return& c, const Audio& before, uint32_t rate = 48000) {
    endpoint.SetRecord("output-mode", {MIVO_VR_MODE_5_1, 6, 0});
    endpoint.Set("audio-sharing-enable", 1);
    endpoint.Set("audio-sharing-latency", c.lockedMs);
    endpoint.Set("spatial-enable", 0);
    endpoint.Set("harmonic-bass-enable", c.harmonicBass);
    endpoint.Set("bypass", !c.processedFirst);
    auto stream = std::make_unique<Stream>(endpoint);
    stream->Lock({.rate = rate, .inputChannels = 6});
    if (c.processedFirst) {
      Play(*stream, before);
      endpoint.Set("bypass", 1);
    }
    Play(*stream, before);
    if (c.key) endpoint.Set(c.key, c.value);
    return stream;
  }
};

// A tone in the front pair: no 10 ms of the return silent or 6 dB below both sides where they are in step,
// and no click in any case.
TEST_F(Returning, KeepsTheDrySideUntilTheProcessedOneTakesOver) {
  // Two cases at every rate: the sides in step, and out of step after a switch that waited for the return.
  const std::set<std::string_view> everyRate = {"100 ms, harmonic bass", "100 to 200 ms, after processing"};
  for (const uint32_t rate : kRates) {
    // Frames at 48 kHz. The dry side plays the tone for a while before the return, even with the longest
    // delay.
    const auto frames = [rate](size_t at48) { return at48 * rate / 48000; };
    const Signal tone = sine(1000, -20, frames(124800), rate);
    const Signal none(tone.size());
    const Audio input = {tone, tone, none, none, none, none};
    const auto part = [&](size_t first, size_t length) {
      Audio audio;
      for (const Signal& channel : input)
        audio.emplace_back(channel.begin() + frames(first), channel.begin() + frames(first + length));
      return audio;
    };
    for (const Return& c : kReturns) {
      if (rate != 48000 && (kEmulated || !everyRate.contains(c.name))) continue;
      SCOPED_TRACE(testing::Message() << c.name << ", " << rate << " Hz");
      const auto stream = LockBypassed(c, part(0, 52800), rate);
      const Signal dry = Play(*stream, part(52800, 9600))[0];
      endpoint.Set("bypass", 0);
      const Signal output = Play(*stream, part(62400, 62400))[0];
      const Samples all(output), settledPart = all.last(frames(19200));
      const double before = rms_db(dry), after = rms_db(settledPart);
      const double steady = std::max(LoudestHighs(dry, rate), LoudestHighs(settledPart, rate));
      EXPECT_LT(LoudestHighs(all.first(all.size() - settledPart.size()), rate), steady + 20);
      const size_t window = rate / 100;
      for (size_t at = 0; c.inStep && at + window <= output.size(); at += window) {
        ASSERT_GT(rms_db(all.subspan(at, window)), std::min(before, after) - 6) << "at " << at;
      }
    }
  }
}

// A click after each of a few periods: it comes out as late as GetLatency said after the period that it
// comes out in, before, during and after the return.
TEST_F(Returning, TellsTheDelayThatTheOutputHasThroughout) {
  for (const Return& c : kReturns) {
    if (kEmulated && (&c - kReturns) % 3 != 0) continue;
    SCOPED_TRACE(c.name);
    // Periods that each side's delay spans.
    const auto periodsOf = [&](int32_t sharingMs) {
      return (768 + (c.harmonicBass ? 1024 : 0) + 48 * sharingMs) / kPeriod + 1;
    };
    const std::string_view key = c.key ? c.key : "";
    const size_t dry = periodsOf(c.lockedMs);
    const size_t wet = periodsOf(key == "audio-sharing-latency" ? c.value : key.empty() ? c.lockedMs : 0);
    constexpr size_t kBefore = 10;
    const size_t returnAt = kBefore + dry + 4, last = returnAt + std::max(dry, wet) + 30;
    size_t heard = 0;
    for (const size_t clickAt : {kBefore + 1, returnAt, returnAt + 1, returnAt + 3, returnAt + wet - 2,
                                 returnAt + wet, returnAt + wet + 2, returnAt + wet + 4, last}) {
      const auto stream = LockBypassed(c, Audio(6, Signal(kBefore * kPeriod)));
      std::vector<uint32_t> latency;  // after each period
      Signal output;
      for (size_t period = kBefore; period < last + std::max(dry, wet) + 10; ++period) {
        if (period == returnAt) endpoint.Set("bypass", 0);
        Signal in(6 * kPeriod), out(2 * kPeriod);
        if (period == clickAt) in[0] = 0.5f;
        if (stream->ProcessPeriod(in, out) != BUFFER_VALID) std::ranges::fill(out, 0.0f);
        latency.push_back(stream->LatencyFrames());
        for (size_t i = 0; i < out.size(); i += 2) output.push_back(out[i]);
      }
      const auto loudest = std::ranges::max_element(output, {}, [](float x) { return std::abs(x); });
      if (std::abs(*loudest) < 0.02f) continue;  // in a faded gap
      ++heard;
      const auto at = static_cast<size_t>(loudest - output.begin());
      EXPECT_EQ(at - (clickAt - kBefore) * kPeriod, latency[at / kPeriod]) << "click in period " << clickAt;
    }
    EXPECT_GE(heard, 5u);
  }
}

// A change that arrives with the bypass switch, in the same delivery or in the same period, either way.
TEST_F(Delay, AChangeThatComesWithABypassSwitchDoesNotClick) {
  const struct {
    const char* key;
    int32_t value;
  } changes[] = {{"audio-sharing-latency", 25}, {"audio-sharing-enable", 0}, {"spatial-enable", 1}};
  for (const uint32_t rate : {48000u, 44100u, 176400u}) {
    // A second of it.
    const Signal none(rate), front = sine(1000, -20, rate, rate);
    const Audio tone = {front, front, none, none, none, none};
    for (const auto& [key, value] : changes) {
      for (const int32_t bypass : {1, 0}) {
        for (const bool oneDelivery : {true, false}) {
          SCOPED_TRACE(testing::Message() << rate << " Hz, " << key << ", bypass " << bypass
                                          << (oneDelivery ? ", one delivery" : ""));
          endpoint.SetRecord("output-mode", {MIVO_VR_MODE_5_1, 6, 0});
          endpoint.Set("audio-sharing-enable", 1);
          endpoint.Set("audio-sharing-latency", 100);
          endpoint.Set("spatial-enable", 0);
          endpoint.Set("bypass", !bypass);
          Stream stream(endpoint);
          stream.Lock({.rate = rate, .inputChannels = 6});
          Play(stream, tone);
          const double before = LoudestHighs(settled(Play(stream, tone)[0]), rate);
          if (oneDelivery) {
            // Read by the delivery of the other key.
            endpoint.Store().SetInteger(standin::KeyOf("bypass"), bypass);
          } else {
            endpoint.Set("bypass", bypass);
          }
          endpoint.Set(key, value);
          const Signal change = Play(stream, tone)[0];
          Play(stream, tone);
          const double after = LoudestHighs(settled(Play(stream, tone)[0]), rate);
          EXPECT_LT(LoudestHighs(change, rate), std::max(before, after) + 20);
        }
      }
    }
  }
}

// Without audio sharing, so that its tests may run beside those that share.
class Returns : public DllTest {};

// A return from a bypass restarts the processed path while the tone plays on, and fades it in once the path
// holds the tone again. The restarted path must take the tone in without a click: a room that is empty again
// would ring with one for as long as 100 ms, past the fade. The return lands a quarter period into the tone,
// where a step would be steepest. The residual is the steady one before and after, whichever is louder: a
// window of 5 ms sees a little more of the tone itself at some phases of it than at others.
TEST_F(Returns, FromABypassAddNoBurstOfHighsInAnyModeOrAtAnyRate) {
  struct RateAndMode {
    uint32_t rate;
    int32_t mode;
  };
  std::vector<RateAndMode> cases;
  for (const uint32_t rate : {32000, 44100, 48000, 88200, 96000, 176400, 192000}) {
    for (const int32_t mode : {MIVO_VR_MODE_STEREO, MIVO_VR_MODE_HEADPHONES, MIVO_VR_MODE_STEREO_SPEAKERS})
      cases.push_back({rate, mode});
  }
  for (int32_t mode = MIVO_VR_MODE_MONO; mode <= MIVO_VR_MODE_ADVANCED_SPEAKERS; ++mode) {
    if (mode != MIVO_VR_MODE_STEREO && mode != MIVO_VR_MODE_HEADPHONES &&
        mode != MIVO_VR_MODE_STEREO_SPEAKERS)
      cases.push_back({48000, mode});
  }
  for (const RateAndMode& c : cases) {
    for (const EndpointFormFactor formFactor : {Speakers, Headphones}) {
      for (const uint32_t channels : {2u, 6u}) {
        if (kEmulated && (channels == 2) != (formFactor == Speakers)) continue;
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, mode " << c.mode << ", " << channels << " channels, "
                     << (formFactor == Headphones ? "headphones" : "speakers"));
        Endpoint target(host, formFactor);
        target.Set("extended-bed-enable", c.mode == MIVO_VR_MODE_ADVANCED_SPEAKERS);
        target.Set("output-mode", c.mode);
        Stream stream(target);
        stream.Lock({.rate = c.rate, .inputChannels = channels});
        Tone tone(channels, c.rate);
        Play(stream, tone.Next(c.rate / 4));
        const double before = LoudestHighs(Play(stream, tone.Next(c.rate / 4)), c.rate);
        target.Set("bypass", 1);
        Play(stream, tone.Next(c.rate / 4 + c.rate / 4000));
        target.Set("bypass", 0);
        const double change = LoudestHighs(Play(stream, tone.Next(c.rate * 2 / 5)), c.rate);
        const double after = LoudestHighs(Play(stream, tone.Next(c.rate / 4)), c.rate);
        EXPECT_LT(std::max(before, after), -90);
        EXPECT_LT(change, std::max(before, after) + 20);
      }
    }
  }
}

// Changes of audio sharing restart the processed path between a fade-out and a fade-in. From a stereo input
// the upmixer makes the shared channels, and the endpoint's own pair carries only a faint part of a centred
// tone, so any click of the restart stands out there. The restart lands where a block begins, which falls on
// three phases of the tone in turn; each is tried. The residual is that of the path before or after the
// change, whichever is louder.
TEST_F(Delay, RestartsOfAudioSharingAddNoBurstOfHighs) {
  const struct {
    const char* name;
    int32_t sharing, spatial, latencyMs;  // before the change
    const char* key;
    int32_t value;
  } cases[] = {
      {"latency 0 to 100 ms", 1, 0, 0, "audio-sharing-latency", 100},
      {"latency 100 to 200 ms", 1, 0, 100, "audio-sharing-latency", 200},
      {"latency 100 to 0 ms", 1, 0, 100, "audio-sharing-latency", 0},
      {"sharing on", 0, 0, 100, "audio-sharing-enable", 1},
      {"sharing off", 1, 0, 100, "audio-sharing-enable", 0},
      {"spatial off", 1, 1, 100, "spatial-enable", 0},
      {"spatial on", 1, 0, 100, "spatial-enable", 1},
  };
  for (const auto& c : cases) {
    for (const EndpointFormFactor formFactor : {Speakers, Headphones}) {
      for (const uint32_t channels : {2u, 6u, 8u}) {
        for (const size_t blocks : {0, 1, 2}) {
          if (kEmulated && (channels == 8 || blocks != 0)) continue;
          SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels, "
                                          << (formFactor == Headphones ? "headphones" : "speakers") << ", "
                                          << blocks << " blocks later");
          Endpoint target(host, formFactor);
          target.SetRecord("output-mode", {MIVO_VR_MODE_5_1, 6, 0});
          target.Set("audio-sharing-enable", c.sharing);
          target.Set("spatial-enable", c.spatial);
          target.Set("audio-sharing-latency", c.latencyMs);
          Stream stream(target);
          stream.Lock({.inputChannels = channels});
          Tone tone(channels, 48000);
          Play(stream, tone.Next(24000));
          const double before = LoudestHighs(Play(stream, tone.Next(12000)), 48000);
          Play(stream, tone.Next(256 * blocks));
          target.Set(c.key, c.value);
          const double change = LoudestHighs(Play(stream, tone.Next(28800)), 48000);
          const double after = LoudestHighs(Play(stream, tone.Next(12000)), 48000);
          EXPECT_LT(std::max(before, after), -90);
          EXPECT_LT(change, std::max(before, after) + 20);
        }
      }
    }
  }
}

}  // namespace
}  // namespace test
