// Where a control thread's switch meets the real-time thread between two of its steps. The wrapper is the
// real one, with a hook at the place where the other thread would be held up; the output is judged from the
// samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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

// Runs each hook once, where a control thread's change could land.
class SeamedWrapper final : public LibWrapperVr {
 public:
  std::function<void()> atBlockStart;  // after the switches were steered, before the block takes the plan
  std::function<void()> inModeChange;  // after the switch for an output mode was asked for, before the change

 protected:
  void ProcessAudioBlock(float* outputBlock, float* inputBlock) override {
    RunOnce(atBlockStart);
    LibWrapperVr::ProcessAudioBlock(outputBlock, inputBlock);
  }
  void SetOutputMode(uint32_t mode, uint32_t channels, const int32_t* matrix) override {
    RunOnce(inModeChange);
    mivo_vr_output_mode_set(GetLibraryState(), mode, channels, matrix);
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
      cut.silentFrames += end - frame;
      ++cut.silences;
      frame = end;
    }
    std::printf(
        "%u Hz: %zu silences judged in %zu frames; the ms before one at %+.1f dB at most, the ms after "
        "one at %+.1f dB, %zu frames silent\n",
        rate, cut.silences, left.size(), cut.beforeDb, cut.afterDb, cut.silentFrames);
    EXPECT_GT(cut.silentFrames, 0u) << "the change came in without its silence";
    return cut;
  }

  // Into the silence the output fades out, and out of it fades in; each is over 4 blocks, at least 21 ms at
  // every rate, so its last and first millisecond lie 45 dB or more below the tone.
  static void ExpectFades(const Cut& cut) {
    EXPECT_LT(cut.beforeDb, -40) << "the output cut to silence";
    EXPECT_LT(cut.afterDb, -40) << "the output came back with a step";
  }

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

// The request and the plan of a new sharing delay come just after the real-time thread found no request new.
TEST_P(SwitchRace, APlanPublishedAfterTheSwitchesWereSteeredWaitsForItsFade) {
  Lock(true);
  Play(200 * ms);
  wrapper.atBlockStart = [&] { Change(kAudioSharingLatencyKey, 2 * kSharingMs); };
  Play(800 * ms);
  EXPECT_FALSE(wrapper.atBlockStart) << "the seam was not reached";
  ExpectFades(Judge());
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

INSTANTIATE_TEST_SUITE_P(Rates, SwitchRace, testing::ValuesIn(test::kRates));

}  // namespace
