// Where a control thread's switch meets the real-time thread between two of its steps. The wrapper is the
// real one, with a hook at the place where the other thread would be held up; the output is judged from the
// samples, and the library's hold from what the wrapper last told it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "apo/wrappers/lib_wrapper_vr.h"
#include "standin/property_store.h"
#include "tests/host/dll/dll_test.h"
#include "tests/host/dll/reference_engine.h"
#include "tests/support/engine_rig.h"
#include "tests/support/signals.h"

namespace {

constexpr uint32_t kChannels = 2;
constexpr int32_t kSharingMs = 100;

// Runs each hook once, where a control thread's change could land or where the thread making it could be held
// up. The hooks run on the thread that reaches them; the real functions run after them or before, as named.
class SeamedWrapper final : public LibWrapperVr {
 public:
  // After the switches were steered, before the block takes the plan.
  std::function<void()> atBlockStart;
  // After the block has read the plan and the requests, before it takes the plan; from a const function.
  mutable std::function<void()> afterRequests;
  // After a control thread held the library for its change.
  std::function<void()> afterHold;
  // After the real-time thread read every request as served, before it lets the library go.
  std::function<void()> beforeRelease;
  // After the switch for an output mode was asked for, before the change.
  std::function<void()> inModeChange;

  // What the library was last told: held or not.
  bool held = false;

 protected:
  void ProcessAudioBlock(float* outputBlock, float* inputBlock) override {
    RunOnce(atBlockStart);
    LibWrapperVr::ProcessAudioBlock(outputBlock, inputBlock);
  }
  bool MayTakeChanges() const override {
    const bool may = LibWrapperVr::MayTakeChanges();
    RunOnce(afterRequests);
    return may;
  }
  void HoldLibraryChanges(bool hold) override {
    if (!hold) RunOnce(beforeRelease);
    LibWrapperVr::HoldLibraryChanges(hold);
    held = hold;
    if (hold) RunOnce(afterHold);
  }
  void SetOutputMode(uint32_t mode, uint32_t channels, const int32_t* matrix) override {
    RunOnce(inModeChange);
    LibWrapperVr::SetOutputMode(mode, channels, matrix);
  }

 private:
  static void RunOnce(std::function<void()>& hook) {
    if (const std::function<void()> run = std::exchange(hook, nullptr)) run();
  }
};

// The edges of the output's silences, each at least a millisecond of exact zeros after the output first
// sounded: how loud the millisecond before the worst one and after the worst one are, against the loudest of
// the last 10 ms, where the change is in.
struct Cut {
  double beforeDb = -400;
  double afterDb = -400;
  size_t silentFrames = 0;
  size_t silences = 0;
  size_t firstEnd = 0;      // where the first silence ends
  double betweenDb = -400;  // the loudest sample after it and before the last one
};

// At each rate, in periods of 10 ms.
class SwitchRace : private test::ExclusiveSharing, public testing::TestWithParam<uint32_t> {
 protected:
  SwitchRace() {
    const std::vector<int32_t> record = test::FirstChannelsOfSix(4);
    store->SetBlob(HuxKey(HuxPid::kOutputMode), std::as_bytes(std::span(record)));
    store->SetInteger(kAudioSharingLatencyKey, kSharingMs);
  }

  void Lock(bool sharing) {
    store->SetInteger(kAudioSharingEnableKey, sharing);
    ASSERT_TRUE(wrapper.InitLibrary(&info));
    wrapper.UpdatePropertyKeys(nullptr, store.Get());
    const UNCOMPRESSEDAUDIOFORMAT shared = {kFloatSubtype, kChannels, 4, 32, static_cast<float>(rate), 0};
    wrapper.SetAudioFormatToSharedMemory(&shared);
  }

  // The control thread's delivery of one key.
  void Change(const PROPERTYKEY& key, int32_t value) {
    store->SetInteger(key, value);
    wrapper.UpdatePropertyKeys(&key, store.Get());
  }

  // An output mode that renders the first `channels` of 5.1; those beyond the output's two are shared.
  void ChangeOutputMode(int32_t channels) {
    const PROPERTYKEY key = HuxKey(HuxPid::kOutputMode);
    const std::vector<int32_t> record = test::FirstChannelsOfSix(channels);
    store->SetBlob(key, std::as_bytes(std::span(record)));
    wrapper.UpdatePropertyKeys(&key, store.Get());
  }

  // Plays on the tone, in the left input only, in periods as the audio engine would, and keeps the left
  // output.
  void Play(uint32_t frames) {
    for (uint32_t done = 0; done < frames; done += period) {
      std::vector<float> input(period * kChannels), output(period * kChannels, NAN);
      for (uint32_t frame = 0; frame < period; ++frame) {
        input[frame * kChannels] = m_tone[m_played + frame];
      }
      APO_CONNECTION_PROPERTY in = {reinterpret_cast<UINT_PTR>(input.data()), period, BUFFER_VALID, 0};
      APO_CONNECTION_PROPERTY out = {reinterpret_cast<UINT_PTR>(output.data()), 0, BUFFER_VALID, 0};
      APO_CONNECTION_PROPERTY* inputs[] = {&in};
      APO_CONNECTION_PROPERTY* outputs[] = {&out};
      wrapper.Process(1, inputs, 1, outputs, nullptr);
      for (uint32_t frame = 0; frame < period; ++frame) left.push_back(output[frame * kChannels]);
      m_played += period;
    }
  }

  Cut Judge() const {
    const auto loudest = [&](size_t first, size_t frames) {
      return test::peak(test::Samples(left).subspan(first, frames));
    };
    const auto silentFrom = [&](size_t frame) {
      return frame + ms <= left.size() &&
             std::all_of(&left[frame], &left[frame] + ms, [](float s) { return s == 0; });
    };
    const double steady = loudest(left.size() - 10 * ms, 10 * ms);
    // The tone at -20 dBFS in the left input; the output mode's mix gives it a few dB less.
    EXPECT_GT(test::db_from_amplitude(steady), -30) << "the change did not come in with the tone";
    Cut cut;
    size_t frame = ms;
    while (frame < left.size() && left[frame] == 0) ++frame;
    for (; frame + ms < left.size(); ++frame) {
      if (!silentFrom(frame)) continue;
      size_t end = frame;
      while (end < left.size() && left[end] == 0) ++end;
      EXPECT_LT(end + 10 * ms, left.size()) << "the output did not come back";
      cut.beforeDb = std::max(cut.beforeDb, test::db_from_amplitude(loudest(frame - ms, ms) / steady));
      if (end + ms <= left.size())
        cut.afterDb = std::max(cut.afterDb, test::db_from_amplitude(loudest(end, ms) / steady));
      if (cut.silences > 0) {
        const double between = loudest(cut.firstEnd, frame - cut.firstEnd) / steady;
        cut.betweenDb = std::max(cut.betweenDb, test::db_from_amplitude(between));
      } else {
        cut.firstEnd = end;
      }
      cut.silentFrames += end - frame;
      ++cut.silences;
      frame = end;
    }
    std::printf(
        "%u Hz: %zu silences judged in %zu frames; the ms before one at %+.1f dB at most, the ms after "
        "one at %+.1f dB, %zu frames silent\n",
        rate, cut.silences, left.size(), cut.beforeDb, cut.afterDb, cut.silentFrames);
    if (cut.silences > 1)
      std::printf("%u Hz: between the first and the last at most %+.1f dB\n", rate, cut.betweenDb);
    EXPECT_GT(cut.silentFrames, 0u) << "the change came in without its silence";
    return cut;
  }

  // Into the silence the output fades out, and out of it fades in; each is over 4 blocks, at least 21 ms at
  // every rate, so its last and first millisecond lie 45 dB or more below the tone.
  static void ExpectFades(const Cut& cut) {
    EXPECT_LT(cut.beforeDb, -40) << "the output cut to silence";
    EXPECT_LT(cut.afterDb, -40) << "the output came back with a step";
  }

  // The output is silent once, and from there on rises through one fade-in: over the fade and 10 ms after it,
  // the loudest sample of no millisecond falls more than 1 dB below the loudest of those before it. The
  // tone's peaks are sampled, so that even a steady tone's milliseconds differ, by 0.14 dB at most here.
  void ExpectOneSilenceAndOneRise(const Cut& cut) const {
    EXPECT_EQ(cut.silences, 1u) << "the output sounded between two silences";
    const size_t fade = kFadeBlocks * BlockFrames();
    double loudest = 0, fall = 0;
    size_t judged = 0;
    for (size_t frame = cut.firstEnd;
         frame + ms <= cut.firstEnd + fade + 10 * ms && frame + ms <= left.size(); frame += ms, ++judged) {
      const double level = test::peak(test::Samples(left).subspan(frame, ms));
      if (loudest > 0)
        fall = std::max(fall, test::db_from_amplitude(loudest) - test::db_from_amplitude(level));
      loudest = std::max(loudest, level);
    }
    std::printf("%u Hz: the rise out of the first silence judged over %zu ms; its largest fall %.2f dB\n",
                rate, judged, fall);
    EXPECT_GT(judged * ms, fade) << "the output ended in the fade";
    EXPECT_LT(fall, 1) << "the output fell back in its fade-in";
  }

  void ExpectAPlanPublishedAtASeamToWaitForItsFade(std::function<void()>& seam);

  // The engine's block at the stream's rate, as published. A switch fades over four of them, and the path
  // delays by three: twice the block for the processing, and one for collecting it.
  static constexpr size_t kFadeBlocks = 4, kDelayBlocks = 3;
  uint32_t BlockFrames() const { return rate <= 48000 ? 256 : rate <= 96000 ? 512 : 1024; }

  const uint32_t rate = GetParam();
  const uint32_t period = rate / 100;
  const uint32_t ms = rate / 1000;
  std::vector<uint8_t> pool = std::vector<uint8_t>(kMemoryPoolBytes);
  ComPtr<standin::PropertyStore> store = MakeComObject<standin::PropertyStore>();
  ApoInfo info = {.sample_rate = rate,
                  .input_channels = kChannels,
                  .output_channels = kChannels,
                  .endpoint_store = store.Get(),
                  .form_factor = Speakers,
                  .arena = {pool.data(), pool.size(), pool.data()}};
  SeamedWrapper wrapper;
  std::vector<float> left;

 private:
  test::Signal m_tone = test::sine(1000, -20, 2 * size_t{rate}, rate);
  size_t m_played = 0;
};

// The request and the plan of a new sharing delay come where `seam` holds the real-time thread, while the
// tone plays on.
void SwitchRace::ExpectAPlanPublishedAtASeamToWaitForItsFade(std::function<void()>& seam) {
  Lock(true);
  Play(200 * ms);
  seam = [&] { Change(kAudioSharingLatencyKey, 2 * kSharingMs); };
  Play(800 * ms);
  EXPECT_FALSE(seam) << "the seam was not reached";
  ExpectFades(Judge());
}

// Just after the real-time thread found no request new.
TEST_P(SwitchRace, APlanPublishedAfterTheSwitchesWereSteeredWaitsForItsFade) {
  ExpectAPlanPublishedAtASeamToWaitForItsFade(wrapper.atBlockStart);
}

// The control thread decides on its switch while nothing streams, and the first period comes before its plan.
TEST_P(SwitchRace, APlanPublishedAroundTheFirstPeriodWaitsForItsFade) {
  Lock(false);
  wrapper.inModeChange = [&] { Play(200 * ms); };
  Change(kAudioSharingEnableKey, 1);
  ASSERT_FALSE(wrapper.inModeChange) << "the seam was not reached";
  Play(800 * ms);
  ExpectFades(Judge());
}

// A shorter sharing delay asked for in the quiet of a switch to a longer one, just after the real-time thread
// found no request new: the output stays silent for the new path's whole delay from there, then fades in
// once.
TEST_P(SwitchRace, AChangeInTheQuietOfASwitchIsSilentForItsWholeDelayThenFadesInOnce) {
  Lock(true);
  Play(200 * ms);
  Change(kAudioSharingLatencyKey, 2 * kSharingMs);
  // The fade-out is over within 40 ms at every rate, and the quiet lasts over 200 ms.
  Play(180 * ms);
  size_t changedAt = 0;
  wrapper.atBlockStart = [&] {
    changedAt = left.size();
    Change(kAudioSharingLatencyKey, 0);
  };
  Play(400 * ms);
  ASSERT_FALSE(wrapper.atBlockStart) << "the seam was not reached";
  const Cut cut = Judge();
  ExpectFades(cut);
  ExpectOneSilenceAndOneRise(cut);
  const size_t delay = kDelayBlocks * BlockFrames();
  std::printf("%u Hz: silent until %zu frames after the change's period began; the new path's delay is %zu\n",
              rate, cut.firstEnd - changedAt, delay);
  EXPECT_GE(cut.firstEnd, changedAt + delay) << "the output came back before the new path's delay had passed";
}

// A new output mode with more channels to share, whose thread is held up for 200 ms just after it held the
// library, while a switch to no sharing delay fades out. The new mode's request is counted before its hold,
// so that switch does not fade in: the output stays silent for the whole hold, the switch's end must not let
// the library go, and the output comes back through one fade-in once the mode is served. Without the delay, a
// block that the library refused would be heard at once.
TEST_P(SwitchRace, AHoldTakenDuringAnotherSwitchOutlastsThatSwitchsEnd) {
  Lock(true);
  Play(200 * ms);
  Change(kAudioSharingLatencyKey, 0);
  Play(10 * ms);
  // The other switch is over within 100 ms at every rate.
  wrapper.afterHold = [&] { Play(200 * ms); };
  ChangeOutputMode(6);
  ASSERT_FALSE(wrapper.afterHold) << "the seam was not reached";
  Play(400 * ms);
  ExpectFades(Judge());
}

// A whole change of the output mode, made between the real-time thread's read of the requests, which found
// all served, and its release of the library: the library stays held until that change has its switch.
TEST_P(SwitchRace, AChangeMadeBetweenTheReadOfTheRequestsAndTheReleaseStaysHeld) {
  Lock(true);
  Play(200 * ms);
  Change(kAudioSharingLatencyKey, 2 * kSharingMs);
  std::optional<bool> heldAtNextBlock;
  wrapper.beforeRelease = [&] {
    ChangeOutputMode(6);
    wrapper.atBlockStart = [&] { heldAtNextBlock = wrapper.held; };
  };
  Play(600 * ms);
  ASSERT_TRUE(heldAtNextBlock) << "the seam was not reached";
  std::printf("%u Hz: the library is %s at the block after the release\n", rate,
              *heldAtNextBlock ? "held" : "let go");
  EXPECT_TRUE(*heldAtNextBlock) << "the release undid the hold of a change made after the read";
  ExpectFades(Judge());
}

// Just after the real-time thread read the requests for the plan that it read before them. Were the plan read
// after the requests, it would be this one.
TEST_P(SwitchRace, APlanPublishedAfterTheRequestsWereReadWaitsForItsFade) {
  ExpectAPlanPublishedAtASeamToWaitForItsFade(wrapper.afterRequests);
}

INSTANTIATE_TEST_SUITE_P(Rates, SwitchRace, testing::ValuesIn(test::kRates));

}  // namespace
