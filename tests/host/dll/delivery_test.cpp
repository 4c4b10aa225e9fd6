// Property changes on their way to the engine, and the lock and unlock around them.
#include <atomic>
#include <future>
#include <thread>

#include "tests/host/dll/dll_test.h"

namespace test {
namespace {

class Delivery : public DllTest, public testing::WithParamInterface<InitForm> {};
INSTANTIATE_TEST_SUITE_P(Form, Delivery,
                         testing::Values(InitForm::kFirst, InitForm::kSecond, InitForm::kThird),
                         [](const auto& form) { return std::to_string(static_cast<int>(form.param) + 1); });

TEST_P(Delivery, AChangeIsHeardWhileAudioRunsAlsoAfterARelock) {
  Stream stream(endpoint, GetParam());
  stream.Lock();
  const double plain = OutputLevelDb(stream);
  EXPECT_EQ(host.Enumerator().ClientCount(), GetParam() == InitForm::kThird ? 0u : 1u);
  SetAndWait("system-gain", -96);
  EXPECT_NEAR(OutputLevelDb(stream) - plain, -6, 0.05);

  stream.Unlock();
  EXPECT_EQ(host.Enumerator().ClientCount(), 0u);
  endpoint.Set("system-gain", -48);
  stream.Lock();
  EXPECT_NEAR(OutputLevelDb(stream) - plain, -3, 0.05);
  SetAndWait("system-gain", -192);
  EXPECT_NEAR(OutputLevelDb(stream) - plain, -12, 0.05);
}

TEST_P(Delivery, AnotherEndpointsChangeIsNot) {
  Stream stream(endpoint, GetParam());
  stream.Lock();
  const double plain = OutputLevelDb(stream);
  // Unannounced, so that it is heard only if the object takes the other's announcement for its own.
  endpoint.Store().SetInteger(standin::KeyOf("system-gain"), -96);
  Endpoint(host).Set("system-gain", -192);
  SetAndWait("postgain", 0);  // changes are applied in order
  EXPECT_NEAR(OutputLevelDb(stream), plain, 0.05);
}

TEST_P(Delivery, SurvivesCallbacksThatOverlapLocksAndEachOther) {
  endpoint.Set("system-gain", -96);
  Stream stream(endpoint, GetParam());
  std::atomic<bool> done = false;
  // Straight to the object, as from a system that does not wait for a callback when it unregisters.
  const auto client = stream.As<IMMNotificationClient>();
  const auto effects = stream.As<IAudioSystemEffects3>();
  const KernelHandle changed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  const auto pester = [&] {
    for (int32_t round = 0; !done; ++round) {
      endpoint.Set("bypass", round % 2);
      endpoint.Set("regulator-enable", round % 2);
      client->OnPropertyValueChanged(endpoint.GetDevice().Id().c_str(), standin::KeyOf("output-mode"));
      GUID* ids = nullptr;
      UINT count;
      EXPECT_EQ(effects->GetEffectsList(&ids, &count, changed.get()), S_OK);
      CoTaskMemFree(ids);
      log.Take();
      Sleep(1);
    }
  };
  std::thread threads[] = {std::thread(pester), std::thread(pester)};
  for (int round = 0; round < 30; ++round) {
    stream.Lock({round % 2 ? 96000u : 48000u});
    EXPECT_LT(peak(stream.Process(white_noise(-20, 4800))), 1);
    stream.Unlock();
  }
  stream.Lock();
  done = true;
  for (std::thread& thread : threads) thread.join();
  // Both threads ended on a value of their own; the audio must follow the one in the store.
  PROPVARIANT bypass;
  ASSERT_EQ(endpoint.Store().GetValue(standin::KeyOf("bypass"), &bypass), S_OK);
  EXPECT_NEAR(OutputLevelDb(stream), bypass.lVal ? -40 : -46, 0.5);
}

// Each of these stops one thread at the worst moment, and gives a second the time to overtake it.
class Overtaking : public DllTest {
 protected:
  void OvertakeAfterReadOf(std::string_view name, std::function<void()> second) {
    endpoint.Store().AfterNextRead(standin::KeyOf(name), [this, second] {
      m_second = std::async(std::launch::async, second);
      m_overtook = m_second.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    });
  }
  // Waits for the second thread.
  bool Overtook() {
    m_second.get();
    return m_overtook;
  }

 private:
  std::future<void> m_second;
  bool m_overtook = false;
};

TEST_F(Overtaking, ANotificationWaitsForTheLockThatBuildsTheEngine) {
  Stream stream(endpoint);
  // The engine exists by then, but not yet its buffers.
  OvertakeAfterReadOf("output-mode", [&] { endpoint.Set("system-gain", -96); });
  stream.Lock();
  EXPECT_FALSE(Overtook());
  EXPECT_NEAR(OutputLevelDb(stream), -46, 0.5);
}

TEST_F(Overtaking, TheSlowerOfTwoCallbacksLeavesNoStaleBypass) {
  endpoint.Set("system-gain", -96);
  Stream stream(endpoint, InitForm::kSecond);
  stream.Lock();
  const auto setBypass = [&](int32_t value) {
    const PROPERTYKEY key = standin::KeyOf("bypass");
    endpoint.Store().SetInteger(key, value);
    stream.As<IMMNotificationClient>()->OnPropertyValueChanged(endpoint.GetDevice().Id().c_str(), key);
  };
  OvertakeAfterReadOf("bypass", [&] { setBypass(0); });
  setBypass(1);
  Overtook();
  EXPECT_NEAR(OutputLevelDb(stream), -46, 0.5);
}

class UnreadableFormat final : public ComObject<IAudioMediaType> {
  STDMETHODIMP IsCompressedFormat(BOOL*) override { return E_FAIL; }
  STDMETHODIMP IsEqual(IAudioMediaType*, DWORD*) override { return E_FAIL; }
  STDMETHODIMP_(const WAVEFORMATEX*) GetAudioFormat() override { return nullptr; }
  STDMETHODIMP GetUncompressedAudioFormat(UNCOMPRESSEDAUDIOFORMAT*) override { return E_UNEXPECTED; }
};

HRESULT LockWith(const Stream& stream, IAudioMediaType* format) {
  APO_CONNECTION_DESCRIPTOR connection{.pFormat = format}, *connections = &connection;
  return stream.As<IAudioProcessingObjectConfiguration>()->LockForProcess(1, &connections, 1, &connections);
}

TEST_P(Delivery, LocksAndUnlocksOutOfTurnLeaveNothingBehind) {
  const auto lockedObjects = [&] { return std::string(log.Find("Current instance").back().Message()); };
  Stream stream(endpoint, GetParam());
  stream.Unlock();
  EXPECT_EQ(LockWith(stream, MakeComObject<UnreadableFormat>().Get()), E_UNEXPECTED);
  stream.Unlock();
  EXPECT_EQ(lockedObjects(), "Current instance / Max instance : 0/5");

  // Released while it is locked: the stream does not know of this lock.
  EXPECT_EQ(LockWith(Stream(endpoint, GetParam()), standin::MediaType(standin::FloatFormat(48000, 2)).Get()),
            S_OK);
  EXPECT_EQ(host.Enumerator().ClientCount(), 0u);

  // More often than the pool could bear without an unlock between.
  for (int time = 0; time < 6; ++time) stream.Lock();
  SetAndWait("system-gain", -96);
  EXPECT_NEAR(OutputLevelDb(stream), -46, 0.5);
  stream.Unlock();
  EXPECT_EQ(lockedObjects(), "Current instance / Max instance : 0/5");
}

}  // namespace
}  // namespace test
