// The controllers within one process, on blocks with default security. tests/peer has the second process.
#include <gtest/gtest.h>

#include <rtworkq.h>

#include <bit>
#include <numeric>
#include <set>

#include "tests/host/recording_logger.h"
#include "utils/format.h"
#include "utils/shared_memory/shared_memory_controller_audio.h"
#include "utils/shared_memory/shared_memory_session_client.h"

namespace {

GUID NewGuid() {
  GUID guid = {};
  CoCreateGuid(&guid);
  return guid;
}

// Reads and writes a block without its mutex, as a careless peer would.
struct Window : SharedMemoryController {
  Window() : SharedMemoryController(nullptr) {}
  using SharedMemoryController::LoadWord;
  using SharedMemoryController::StoreWord;
  using SharedMemoryController::View;
};

struct Counter final : IShareMemoryObserver {
  void OnSharedMemoryData(const uint8_t* view, uint32_t) override { sum += view[0]; }
  void OnSharedMemoryUnlocked() override { SetEvent(called.get()); }
  // The limit makes a lost call fail the test instead of hanging it. The event resets itself, so
  // each wait needs a new call.
  bool WasCalled() const { return WaitForSingleObject(called.get(), 30'000) == WAIT_OBJECT_0; }

  int sum = 0;
  KernelHandle called{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

// A real-time work queue with a single thread.
class SerialQueue {
 public:
  SerialQueue() {
    Call<decltype(RtwqStartup)>("RtwqStartup");
    Call<decltype(RtwqAllocateWorkQueue)>("RtwqAllocateWorkQueue", RTWQ_STANDARD_WORKQUEUE, &id);
  }
  ~SerialQueue() { Call<decltype(RtwqShutdown)>("RtwqShutdown"); }

  DWORD id = 0;

 private:
  template <typename Function, typename... Args>
  static void Call(const char* name, Args... args) {
    EXPECT_EQ(std::bit_cast<Function*>(GetProcAddress(LoadLibraryW(L"rtworkq.dll"), name))(args...), S_OK);
  }
};

class SharedMemory : public testing::Test {
 protected:
  SharedMemoryController::Config Block(uint32_t size) const { return {name, size}; }

  const std::wstring name = GuidToString(NewGuid());
  test::RecordingLogger log;
  Window window;
};

TEST_F(SharedMemory, KeepsAPeersDataAndRefusesABlockThatIsTooSmall) {
  SharedMemoryController controller(&log);
  EXPECT_FALSE(controller.Open(Block(4096)));
  EXPECT_TRUE(log.Saw(L"OpenFileMapping failed. [2]"));
  // A descriptor that cannot be parsed leaves the controller without a block, so the lock is
  // refused as well.
  EXPECT_FALSE(controller.Create({name, 4096, L"no descriptor"}));
  EXPECT_FALSE(controller.LockBuffer(0));
  EXPECT_TRUE(log.Saw(L"Object is failed to init. Cannot read data."));

  ASSERT_TRUE(window.Create(Block(4096)));
  window.StoreWord(0, 42);
  // The name already has a section of 4,096 bytes, which Windows opens as it is; a view of 65,576
  // then cannot be mapped.
  EXPECT_FALSE(controller.Create(Block(65576)));
  EXPECT_TRUE(log.Saw(L"MapViewOfFile failed."));

  uint8_t* view = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(controller.Create(Block(4096)) && controller.LockBuffer(0, &view, &size));
  EXPECT_TRUE(view[0] == 42 && size == 4096);
  controller.UnlockBuffer(false);
}

TEST_F(SharedMemory, AWatchWorksAfterAnyStopOnEitherKindOfLoop) {
  const SerialQueue queue;
  SharedMemoryController controller(&log);
  ASSERT_TRUE(window.Create(Block(16)) && controller.Open(Block(16)));
  window.StoreWord(0, 1);

  // Changes the kind of loop on the same controller and back again, so a stop must leave nothing
  // behind that hinders the next start.
  for (bool useQueue : {false, true, false}) {
    Counter counter;
    controller.UseWorkQueue(useQueue, queue.id);
    controller.StopWatch();
    ASSERT_TRUE(controller.StartWatch(&counter));
    controller.StopWatch();
    ASSERT_TRUE(controller.StartWatch(&counter));
    EXPECT_FALSE(controller.StartWatch(&counter));

    ASSERT_TRUE(window.LockBuffer(INFINITE));
    window.UnlockBuffer(true);
    EXPECT_TRUE(counter.WasCalled());
    controller.StopWatch();
    // The block's first byte is 1, so the sum counts the calls. It is read after the stop, when no
    // call should still add to it.
    EXPECT_EQ(counter.sum, 1);
  }
}

TEST_F(SharedMemory, AWatchThatItsQueueNeverBeginsCanBeStopped) {
  const SerialQueue queue;
  Counter counter;
  SharedMemoryController first(&log), second(&log);
  ASSERT_TRUE(first.Create(Block(16)) && second.Create(Block(16)));
  // No queue was allocated under this number. The failed start must leave the controller fit for
  // the next one.
  second.UseWorkQueue(true, 0x7FFF0000);
  EXPECT_FALSE(second.StartWatch(&counter));

  for (SharedMemoryController* controller : {&first, &second}) {
    controller->UseWorkQueue(true, queue.id);
    ASSERT_TRUE(controller->StartWatch(&counter));
  }
  // The first controller's loop holds the only thread, so the second's has not begun. The other
  // order of stops would free the thread and miss the case.
  second.StopWatch();
  first.StopWatch();
}

class AudioBlock : public SharedMemory {
 protected:
  static constexpr size_t kChannelsOffset = 16, kLengthOffset = 36;

  void SetUp() override {
    const UNCOMPRESSEDAUDIOFORMAT stereo = {kFloatSubtype, 2, 4, 32, 48000, 3};
    EXPECT_FALSE(audio.SetAudioFormat(&stereo));
    ASSERT_TRUE(audio.Create(Block(65576)) && window.Open(Block(65576)) && audio.SetAudioFormat(&stereo));
    std::iota(ramp.begin(), ramp.end(), 0.0f);
  }

  SharedMemoryControllerAudio audio{&log};
  std::vector<float> ramp = std::vector<float>(16384);
};

TEST_F(AudioBlock, TakesChunksUpToItsLastByte) {
  // A set bit skips a channel: of the four in each frame, 0 and 2 go and 1 and 3 stay, so 0 to 7
  // become 1, 3, 5, 7. The chunk takes 12 + 2 * 8 = 28 bytes.
  ASSERT_TRUE(audio.WriteAudioData(ramp.data(), 2, 0b0101));
  // 8,188 frames need 65,516 bytes and would end at 65,544, past the 65,536; one frame less ends
  // exactly there. A refused chunk leaves the length alone.
  EXPECT_FALSE(audio.WriteAudioData(ramp.data(), 8188));
  EXPECT_EQ(window.LoadWord(kLengthOffset), 28u);
  EXPECT_TRUE(audio.WriteAudioData(ramp.data(), 8187));
  EXPECT_EQ(window.LoadWord(kLengthOffset), 65536u);

  std::vector<float> expected = {1, 3, 5, 7}, read(2 * 8189);
  expected.insert(expected.end(), ramp.begin(), ramp.begin() + 2 * 8187);
  auto* bytes = reinterpret_cast<uint8_t*>(read.data());
  uint32_t written = 0;
  EXPECT_FALSE(audio.ReadAudioData(bytes, 8 * 8189 - 1, &written));
  EXPECT_TRUE(audio.ReadAudioData(bytes, 8 * 8189, &written));
  EXPECT_EQ(written, 8u * 8189);
  EXPECT_EQ(read, expected);
}

TEST_F(AudioBlock, TrustsNothingThatAPeerCanWrite) {
  uint8_t bytes[64];
  uint32_t written = 0;
  // The writer keeps to its own two channels, hence 12 + 4 * 8 below. The reader has to refuse:
  // times four bytes, this count wraps to 0 in 32 bits and would seem to fit.
  window.StoreWord(kChannelsOffset, 0x40000000);
  EXPECT_TRUE(audio.WriteAudioData(ramp.data(), 4));
  EXPECT_EQ(window.LoadWord(kLengthOffset), 12u + 4 * 8);
  EXPECT_FALSE(audio.ReadAudioData(bytes, sizeof bytes, &written));

  // With a chunk of 44 bytes this length wraps to 28, which would look like room enough.
  window.StoreWord(kLengthOffset, 0xFFFFFFF0);
  EXPECT_FALSE(audio.WriteAudioData(ramp.data(), 4));
  EXPECT_FALSE(audio.ReadAudioData(bytes, sizeof bytes, &written));
}

class Sessions : public SharedMemory {
 protected:
  // Three sessions and a payload of up to twelve bytes.
  static constexpr size_t kLengthOffset = 52;

  // A count word and three GUIDs fill 52 bytes; the 16 after them are a length word and twelve of
  // payload, 68 in all.
  void SetUp() override { ASSERT_TRUE(client.Initialize(3, name, 16, L"", false) && window.Open(Block(68))); }

  std::vector<GUID> Table() const {
    const auto* first = reinterpret_cast<const GUID*>(window.View() + 4);
    return {first, first + window.LoadWord(0)};
  }

  SharedMemorySessionClient2 client{&log};
};

TEST_F(Sessions, TheTableKeepsItsOrderAndItsBounds) {
  const GUID a = NewGuid(), b = NewGuid(), c = NewGuid();
  // The second a is taken as success without a new entry, so c still fits.
  for (const GUID& session : {a, b, a, c}) EXPECT_TRUE(client.CreateSession(session));
  EXPECT_FALSE(client.CreateSession(NewGuid()));
  EXPECT_TRUE(log.Saw(L"The session queue is full. Max session number is: 3"));
  EXPECT_TRUE(client.DeleteSession(NewGuid()));
  EXPECT_TRUE(Table() == (std::vector{a, b, c}));

  window.StoreWord(0, 0x7FFFFFFF);
  // The stored count is far beyond the three slots, so the client must go by its own limit: three
  // entries, of which b and c move up.
  EXPECT_TRUE(client.DeleteSession(a));
  EXPECT_TRUE(log.Saw(L"index is 0, remaining 2 sessions."));
  EXPECT_TRUE(Table() == (std::vector{b, c}));
}

TEST_F(Sessions, ASecondConnectReplacesTheFirstAndOnlyPayloadsThatFitArrive) {
  std::vector<uint32_t> lengths;
  const KernelHandle called(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(client.Connect([](const uint8_t*, uint32_t) { ADD_FAILURE(); }));
  ASSERT_TRUE(client.Connect([&](const uint8_t*, uint32_t length) {
    lengths.push_back(length);
    SetEvent(called.get());
  }));
  ASSERT_EQ(Table().size(), 1u);
  const KernelHandle wake(OpenEventW(EVENT_ALL_ACCESS, FALSE, GuidToString(Table()[0]).c_str()));

  // Nothing tells when a payload has been refused, so each has a moment in which it must not arrive.
  for (uint32_t length : {13u, 0xFFFFFFFCu, 12u}) {
    // 13 is one byte too many, and 0xFFFFFFFC plus the 4 of the length word wraps to 0.
    window.StoreWord(kLengthOffset, length);
    SetEvent(wake.get());
    WaitForSingleObject(called.get(), length == 12 ? 30'000 : 50);
  }
  EXPECT_TRUE(client.DisConnect());
  // Compared as a set, since a late wake-up may find the 12 already stored and deliver it twice.
  EXPECT_EQ(std::set(lengths.begin(), lengths.end()), std::set{12u});
  EXPECT_TRUE(Table().empty());
}

}  // namespace
