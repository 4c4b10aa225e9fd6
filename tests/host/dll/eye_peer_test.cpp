// Eye coordinates that a second process sends.
#include "tests/host/dll/dll_test.h"
#include "tests/host/dll/peer.h"
#include "tests/host/dll/reference_engine.h"
#include "tests/portable/packed_bytes.h"

namespace {

using namespace test;

// The record's length goes at this offset, and the record itself follows straight after it.
constexpr size_t kLengthOffset = 324;
// The endpoint's setting and the reference engine share this record, which is what lets their
// outputs be compared for equality.
const std::vector<int32_t> kSpeakerPairs = {MIVO_VR_MODE_SPEAKER_PAIRS, 6, 0};

// Taken by value because CharUpperW changes the buffer in place, and the caller's GUID text has to
// stay as it is.
std::wstring BlockName(std::wstring endpointGuid) {
  return CharUpperW(endpointGuid.data()) + std::wstring(L"_REALTIME_PARAM");
}

// Puts a header of five words, 20 bytes, before the payload. The last word states the payload's
// size, and it is passed in separately so that a test can state a wrong one.
Packed Record(const Packed& payload, int32_t statedBytes) {
  Packed record = Packed().Words({-1, -1, -1, -1, statedBytes});
  record.insert(record.end(), payload.begin(), payload.end());
  return record;
}

// The payload is 1 byte and 7 words, 1 + 28 = 29 bytes, as stated. With the header the record has
// 49.
Packed EyesAt(int32_t x) { return Record(Packed().Bytes({1}).Words({6, x + 3, 1, 50, x - 3, 2, 51}), 29); }

// The parameter is the init form: the second watches on a thread, the third on the work queue.
class EyePeer : public DllTest, public testing::WithParamInterface<InitForm> {
 protected:
  void SetUp() override {
    // Both settings have to be in the store before the lock, which is when the engine's parameters
    // are read.
    endpoint.SetRecord("output-mode", kSpeakerPairs);
    endpoint.Set("eyes-tracking-enable", 1);
    stream.Lock(kFormat);
    // ERROR_ACCESS_DENIED until the peer has widened the descriptors. The session's event replaces the
    // block's.
    ASSERT_EQ(peer.Ask("probe"), "5 5 2");
    ASSERT_TRUE(peer.Do("open"));
    ASSERT_EQ(peer.Ask("probe-session"), "5");
  }

  // Writes first and wakes second, so that the woken listener finds the whole record. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  void Send(const Packed& record) {
    Packed bytes = Packed().Words({static_cast<int32_t>(record.size())});
    bytes.insert(bytes.end(), record.begin(), record.end());
    ASSERT_TRUE(peer.Write(kLengthOffset, bytes) && peer.Do("wake"));
  }

  // Returns when `listeners` objects have handed the position to their engines.
  void MoveTo(int32_t x, size_t listeners = 1) {
    Send(EyesAt(x));
    ASSERT_TRUE(log.WaitFor("LibWrapperVr::HandleRealTimeParams: " + Text(x), listeners));
    // A listener logs with the mutex held, and an unlock would wait no more than 20 ms for it.
    ASSERT_TRUE(peer.Do("hold") && peer.Do("release"));
  }

  // For x = 20 this gives {23,1,50} and {17,2,51}. No value of one eye recurs in the other, so
  // exchanged eyes or axes would show in the text.
  static std::string Text(int32_t x) {
    return "eyes coordinates left: {" + std::to_string(x + 3) + ",1,50}, right: {" + std::to_string(x - 3) +
           ",2,51}";
  }

  // For a stream that has played nothing since its lock.
  bool SoundsAsIfAt(Stream& listener, int32_t x) {
    ReferenceEngine engine;
    engine.SetOutputMode(kSpeakerPairs);
    mivo_vr_eyes_tracking_enable_set(engine, 1);
    const int32_t eyes[] = {x + 3, 1, 50, x - 3, 2, 51};
    mivo_vr_eyes_coordinates_set(engine, 6, eyes);
    return Play(listener, input) == engine.Play(input);
  }

  // The block's first word counts the locked objects: locking one adds to it, unlocking takes
  // away, and locking again leaves it alone.
  uint32_t SessionCount() { return peer.ReadWords().at(0); }

  static constexpr standin::StreamFormat kFormat = {48000, 6, 6};
  const Audio input = uncorrelated_noise(6, -30, 4096);
  Peer peer{BlockName(endpoint.GuidText()), 2372};
  Stream stream{endpoint, GetParam()};
};

TEST_P(EyePeer, MovesTheListenerOfEveryLockedObjectUntilTheTableIsEmpty) {
  Stream second(endpoint, GetParam());
  second.Lock(kFormat);
  EXPECT_EQ(SessionCount(), 2u);
  EXPECT_FALSE(SoundsAsIfAt(second, 20));

  // The comparison above has played through this stream, so only a new lock makes it fit for the
  // next one.
  second.Lock(kFormat);
  EXPECT_EQ(SessionCount(), 2u);
  MoveTo(20, 2);
  EXPECT_TRUE(SoundsAsIfAt(stream, 20));
  EXPECT_TRUE(SoundsAsIfAt(second, 20));
  // Only the third form has the logging service, where each of the two objects reports the move
  // once.
  EXPECT_EQ(log.Find("ApoLog: " + Text(20)).size(), GetParam() == InitForm::kThird ? 2u : 0u);

  stream.Unlock();
  EXPECT_EQ(SessionCount(), 1u);
  MoveTo(-20);
  second.Unlock();
  EXPECT_EQ(SessionCount(), 0u);
}

// Each record breaks one rule: a count of 5 instead of 6, a first byte of 0 instead of 1, and a
// negative size. Their coordinates are all 0, so one that got through would move the listener away
// from 20.
TEST_P(EyePeer, MalformedRecordsChangeNothing) {
  MoveTo(20);
  Send(Record(Packed().Bytes({1}).Words({5, 0, 0, 0, 0, 0, 0}), 29));
  Send(Record(Packed().Bytes({0}).Words({6, 0, 0, 0, 0, 0, 0}), 29));
  Send(Record(Packed().Bytes({1}).Words({6, 0, 0, 0, 0, 0, 0}), -8));
  // The stated -8 and the 20 bytes of header make the 12 in this message, and 49 is the length
  // that was sent.
  EXPECT_TRUE(log.WaitFor("RealTimeParams size too small, expected = [12], got = [49]"));
  EXPECT_TRUE(SoundsAsIfAt(stream, 20));
}

TEST_P(EyePeer, OneThatHoldsTheMutexOrDiesWithItHangsNothing) {
  // The listener is woken while the peer keeps the mutex, so it cannot get at the block, yet the
  // audio has to go on.
  ASSERT_TRUE(peer.Do("hold") && peer.Do("wake"));
  EXPECT_GT(peak(Play(stream, input)), 0);
  stream.Lock(kFormat);
  EXPECT_EQ(log.Find("Lock buffer failed").size(), 2u);
  EXPECT_GT(peak(Play(stream, input)), 0);

  // Its last words are heard.
  ASSERT_TRUE(peer.Do("release") && peer.Write(0, {0}));
  // The peer has just set the session count back to 0, so this lock registers the object afresh.
  stream.Lock(kFormat);
  ASSERT_TRUE(peer.Do("hold"));
  Send(EyesAt(20));
  // Windows hands a mutex whose owner has died to the next waiter as abandoned. The record written
  // before that still has to be read.
  peer.Kill();
  EXPECT_TRUE(log.WaitFor("LibWrapperVr::HandleRealTimeParams: " + Text(20)));
  EXPECT_TRUE(SoundsAsIfAt(stream, 20));
}

TEST_P(EyePeer, RandomBytesCrashNothing) {
  MoveTo(20);
  ASSERT_TRUE(peer.Do("scribble"));
  EXPECT_TRUE(log.WaitFor("RealTimeParams size too small", 10));
  for (int round = 0; round < 10; ++round) {
    EXPECT_LT(peak(Play(stream, input)), 1);
    stream.Lock(kFormat);
  }

  // Clears the first four words, the session count among them, because the next lock would
  // otherwise build on random values.
  ASSERT_TRUE(peer.Do("rest") && peer.Write(0, {0, 0, 0, 0}));
  stream.Lock(kFormat);
  MoveTo(-20);
  EXPECT_TRUE(SoundsAsIfAt(stream, -20));
}

INSTANTIATE_TEST_SUITE_P(, EyePeer, testing::Values(InitForm::kSecond, InitForm::kThird),
                         [](const auto& form) {
                           return form.param == InitForm::kThird ? "OnTheWorkQueue" : "OnAThread";
                         });

}  // namespace
