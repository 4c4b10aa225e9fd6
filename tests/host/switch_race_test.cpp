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
#include "tests/support/signals.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kPeriod = 480;
constexpr uint32_t kMs = kRate / 1000;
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
};

class SwitchRace : private test::ExclusiveSharing, public testing::Test {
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
    const UNCOMPRESSEDAUDIOFORMAT shared = {kFloatSubtype, kChannels, 4, 32, kRate, 0};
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
    for (uint32_t done = 0; done < frames; done += kPeriod) {
      std::vector<float> input(kPeriod * kChannels), output(kPeriod * kChannels, NAN);
      for (uint32_t frame = 0; frame < kPeriod; ++frame) {
        input[frame * kChannels] = m_tone[m_played + frame];
      }
      APO_CONNECTION_PROPERTY in = {reinterpret_cast<UINT_PTR>(input.data()), kPeriod, BUFFER_VALID, 0};
      APO_CONNECTION_PROPERTY out = {reinterpret_cast<UINT_PTR>(output.data()), 0, BUFFER_VALID, 0};
      APO_CONNECTION_PROPERTY* inputs[] = {&in};
      APO_CONNECTION_PROPERTY* outputs[] = {&out};
      wrapper.Process(1, inputs, 1, outputs, nullptr);
      for (uint32_t frame = 0; frame < kPeriod; ++frame) left.push_back(output[frame * kChannels]);
      m_played += kPeriod;
    }
  }

  Cut Judge() const {
    const auto loudest = [&](size_t first, size_t frames) {
      return test::peak(test::Samples(left).subspan(first, frames));
    };
    const auto silentFrom = [&](size_t frame) {
      return frame + kMs <= left.size() &&
             std::all_of(&left[frame], &left[frame] + kMs, [](float s) { return s == 0; });
    };
    const double steady = loudest(left.size() - 10 * kMs, 10 * kMs);
    // The tone at -20 dBFS in the left input; the output mode's mix gives it a few dB less.
    EXPECT_GT(test::db_from_amplitude(steady), -30) << "the change did not come in with the tone";
    Cut cut;
    size_t frame = kMs;
    while (frame < left.size() && left[frame] == 0) ++frame;
    for (; frame + kMs < left.size(); ++frame) {
      if (!silentFrom(frame)) continue;
      size_t end = frame;
      while (end < left.size() && left[end] == 0) ++end;
      EXPECT_LT(end + 10 * kMs, left.size()) << "the output did not come back";
      cut.beforeDb = std::max(cut.beforeDb, test::db_from_amplitude(loudest(frame - kMs, kMs) / steady));
      if (end + kMs <= left.size())
        cut.afterDb = std::max(cut.afterDb, test::db_from_amplitude(loudest(end, kMs) / steady));
      cut.silentFrames += end - frame;
      frame = end;
    }
    std::printf(
        "the ms before a silence at %+.1f dB at most, the ms after one at %+.1f dB, %zu frames silent\n",
        cut.beforeDb, cut.afterDb, cut.silentFrames);
    EXPECT_GT(cut.silentFrames, 0u) << "the change came in without its silence";
    return cut;
  }

  // Into the silence the output fades out, and out of it fades in; each is over 4 blocks (1,024 frames), so
  // its last and first millisecond lie some 45 dB below the tone.
  static void ExpectFades(const Cut& cut) {
    EXPECT_LT(cut.beforeDb, -40) << "the output cut to silence";
    EXPECT_LT(cut.afterDb, -40) << "the output came back with a step";
  }

  std::vector<uint8_t> pool = std::vector<uint8_t>(kMemoryPoolBytes);
  ComPtr<standin::PropertyStore> store = MakeComObject<standin::PropertyStore>();
  ApoInfo info = {.sample_rate = kRate,
                  .input_channels = kChannels,
                  .output_channels = kChannels,
                  .endpoint_store = store.Get(),
                  .form_factor = Speakers,
                  .arena = {pool.data(), pool.size(), pool.data()}};
  SeamedWrapper wrapper;
  std::vector<float> left;

 private:
  test::Signal m_tone = test::sine(1000, -20, 2 * kRate, kRate);
  size_t m_played = 0;
};

// The request and the plan of a new sharing delay come just after the real-time thread found no request new.
TEST_F(SwitchRace, APlanPublishedAfterTheSwitchesWereSteeredWaitsForItsFade) {
  Lock(true);
  Play(200 * kMs);
  wrapper.atBlockStart = [&] { Change(kAudioSharingLatencyKey, 2 * kSharingMs); };
  Play(800 * kMs);
  EXPECT_FALSE(wrapper.atBlockStart) << "the seam was not reached";
  ExpectFades(Judge());
}

// The control thread decides on its switch while nothing streams, and the first period comes before its plan.
TEST_F(SwitchRace, APlanPublishedAroundTheFirstPeriodWaitsForItsFade) {
  Lock(false);
  wrapper.inModeChange = [&] { Play(200 * kMs); };
  Change(kAudioSharingEnableKey, 1);
  ASSERT_FALSE(wrapper.inModeChange) << "the seam was not reached";
  Play(800 * kMs);
  ExpectFades(Judge());
}

}  // namespace
