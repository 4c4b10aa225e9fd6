// What happens before the lock: initialisation, formats and the other queries.
#include "apo/object/velmar_interfaces.h"
#include "tests/host/dll/dll_test.h"

namespace test {
namespace {

using Negotiation = DllTest;
using standin::FloatFormat;
using standin::MediaType;

// On 64-bit Windows 56, 88 and 80 bytes are the sizes of APOInitSystemEffects and its second and
// third forms. Those sizes are refused here because an all-zero structure has no endpoint store,
// while 0 and 64 match no form.
TEST_F(Negotiation, RefusesAnInitStructureThatItCannotUse) {
  const auto object = host.CreateObject();
  // As large as the largest size passed below, and aligned for the pointers that the structures
  // hold.
  alignas(8) BYTE zeros[88] = {};
  EXPECT_EQ(object->Initialize(56, nullptr), E_INVALIDARG);
  EXPECT_EQ(object->Initialize(0, zeros), E_INVALIDARG);
  EXPECT_EQ(object->Initialize(64, zeros), E_INVALIDARG);
  EXPECT_TRUE(log.Contains("CApoBase::Initialize: Unexpected APO init structure size: 64"));
  for (UINT32 withoutStore : {56, 80, 88}) EXPECT_EQ(object->Initialize(withoutStore, zeros), E_INVALIDARG);
}

TEST_F(Negotiation, DoesWithoutServicesDeviceAndEndpointGuid) {
  endpoint.Store().Remove(PKEY_AudioEndpoint_GUID);
  const auto object = host.CreateObject();
  // The members that are not named become null or zero, so the object gets a property store but
  // neither services nor devices.
  APOInitSystemEffects3 init{.pAPOEndpointProperties = &endpoint.Store()};
  EXPECT_EQ(object->Initialize(sizeof init, reinterpret_cast<BYTE*>(&init)), S_OK);
  APO_NOTIFICATION_DESCRIPTOR* descriptors;
  DWORD count;
  // `count` is not set beforehand, so the 0 expected below has to be written by the failing call
  // itself.
  EXPECT_EQ(object.As<IAudioProcessingObjectNotifications>()->GetApoNotificationRegistrationInfo(&descriptors,
                                                                                                 &count),
            E_FAIL);
  EXPECT_EQ(count, 0u);

  // Without the GUID both forms still have to lock and process at the usual level.
  for (const InitForm form : {InitForm::kSecond, InitForm::kThird}) {
    Stream stream(endpoint, form);
    stream.Lock();
    EXPECT_NEAR(OutputLevelDb(stream), -40, 0.5);
  }
}

TEST_F(Negotiation, TellsTheLoggingServiceOfEachStep) {
  {
    // The inner scope destroys the stream before the log is read; otherwise the UnlockForProcess()
    // entry would be absent.
    Stream stream(endpoint, InitForm::kThird, AUDIO_SIGNALPROCESSINGMODE_MOVIE);
    stream.Lock();
  }
  std::string lines;
  // Joining the messages checks their order too, and a missing or additional one fails the
  // comparison.
  for (const auto& record : log.Find("ApoLog: ")) lines += std::string(record.Message()) + ";";
  EXPECT_EQ(lines,
            "CAPX "
            "enabled;Initialize();IsInputFormatSupported();IsOutputFormatSupported();LockForProcess();"
            "UnlockForProcess();");
  EXPECT_TRUE(log.Contains("processing mode: MOVIE"));
}

TEST_F(Negotiation, AcceptsAFormatOrSuggestsTheNearest) {
  const UNCOMPRESSEDAUDIOFORMAT stereo = FloatFormat(48000, 2);
  const struct {
    const char* what;
    UNCOMPRESSEDAUDIOFORMAT requested;
    // An empty value is passed as a null pointer, for a side whose opposite is not yet known.
    std::optional<UNCOMPRESSEDAUDIOFORMAT> opposite;
    HRESULT answer;
    // A suggestion can draw on both sides: 44100 Hz with 6 channels against 96000 Hz with 2 gives
    // 96000 Hz with 6, the opposite side's rate and the requested channels.
    UNCOMPRESSEDAUDIOFORMAT supported;
  } cases[] = {
      {"equal sides", stereo, stereo, S_OK, stereo},
      {"other channels", stereo, FloatFormat(48000, 6), S_OK, stereo},
      {"no opposite side", FloatFormat(96000, 8), std::nullopt, S_OK, FloatFormat(96000, 8)},
      {"other rate", FloatFormat(44100, 6), FloatFormat(96000, 2), S_FALSE, FloatFormat(96000, 6)},
      {"unsupported rate", FloatFormat(22050, 2), FloatFormat(22050, 2), S_FALSE, stereo},
      {"3 channels", FloatFormat(48000, 3), stereo, S_FALSE, stereo},
      {"10 channels", FloatFormat(48000, 10), std::nullopt, S_FALSE, stereo},
      {"16-bit PCM", {FormatSubtype(WAVE_FORMAT_PCM), 2, 2, 16, 48000, 3}, stereo, S_FALSE, stereo},
      {"32-bit PCM", {FormatSubtype(WAVE_FORMAT_PCM), 2, 4, 32, 48000, 3}, stereo, S_FALSE, stereo},
      {"no channels", FloatFormat(48000, 0), stereo, E_INVALIDARG},
  };
  Stream stream(endpoint);
  // Input and output go through the same table, since the rules are the same in both directions.
  for (const auto ask :
       {&IAudioProcessingObject::IsInputFormatSupported, &IAudioProcessingObject::IsOutputFormatSupported}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const auto requested = MediaType(c.requested);
      ComPtr<IAudioMediaType> opposite = c.opposite ? MediaType(*c.opposite) : nullptr, supported;
      ASSERT_EQ((stream.Object().*ask)(opposite.Get(), requested.Get(), supported.Put()), c.answer);
      // A refusal suggests nothing, so there is no format to compare; the last row leaves its
      // `supported` empty.
      if (FAILED(c.answer)) continue;
      DWORD equalParts;
      EXPECT_EQ(supported->IsEqual(MediaType(c.supported).Get(), &equalParts), S_OK);
      // IsEqual answers S_OK for equal formats and S_FALSE for different ones, just as the query
      // does, so one value serves for both.
      EXPECT_EQ(supported->IsEqual(requested.Get(), &equalParts), c.answer);
      // An accepted format comes back as the very object that was passed in, a suggestion as a new
      // one.
      EXPECT_EQ(supported.Get() == requested.Get(), c.answer == S_OK);
    }
  }
}

TEST_F(Negotiation, AnswersItsQueries) {
  Stream stream(endpoint);
  FLOAT32* rates = nullptr;
  UINT32 count = 0;
  ASSERT_EQ(stream.As<IVelmarApoSampleRate>()->GetSupportedSampleRates(&rates, &count), S_OK);
  // The caller owns the returned array, and this frees it when the test ends.
  const TaskMemory<FLOAT32[]> owner(rates);
  EXPECT_EQ(Signal(rates, rates + count), Signal({32000, 44100, 48000, 88200, 96000, 176400, 192000}));

  APO_TYPE type;
  const auto typed = stream.As<IVelmarApoType>();
  EXPECT_TRUE(typed->GetType(&type) == S_OK && type == 2);
  // The value that was set has to be read back, in place of the 2 that the object starts with.
  EXPECT_TRUE(typed->SetType(eOMFX) == S_OK && typed->GetType(&type) == S_OK && type == 7);

  HNSTIME latency;
  // There is no delay to report until a lock has settled the rate.
  EXPECT_TRUE(stream.Object().GetLatency(&latency) == S_OK && latency == 0);
  stream.Lock({44100, 6, 2});
  // In units of 100 ns: 768 frames at 44100 Hz last 174149.66 units, and the fraction is dropped.
  EXPECT_TRUE(stream.Object().GetLatency(&latency) == S_OK && latency == 174'149);
  // The two sides are locked with different counts, 6 and 2, so reporting the output's would fail.
  EXPECT_TRUE(stream.Object().GetInputChannelCount(&count) == S_OK && count == 6);
}

}  // namespace
}  // namespace test
