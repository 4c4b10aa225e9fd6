// Audio sharing, seen from a second process.
#include <bit>
#include <optional>

#include "standin/imports.h"
#include "tests/host/dll/dll_test.h"
#include "tests/host/dll/peer.h"
#include "tests/host/dll/reference_engine.h"

namespace {

using namespace test;

constexpr size_t kBlock = 256;
const std::string kBlockIsFull = "Shared memory buffer full, clear all data in shared memory and retry";
const std::string kBlockIsHeld = "Lock buffer failed in 20ms";

struct SharedAudio {
  std::vector<uint32_t> format;
  std::vector<uint64_t> timeStamps;
  Audio audio;
};

// Every field of the block is a multiple of 32 bits.
SharedAudio Parse(const std::vector<uint32_t>& words) {
  // Words 0 to 8 are the format, with the channel count in word 4, and word 9 is the byte length
  // of all chunks together. Chunks start at word 10, after 40 bytes.
  SharedAudio shared = {{words.begin(), words.begin() + 9}, {}, Audio(words[4])};
  // A chunk is a time stamp of two words, low word first, a frame count and then the interleaved
  // floats. With 2 channels, 256 frames take 3 + 512 words, or 2,060 bytes. The checked at()
  // throws if a length or a frame count leads past the block.
  for (size_t at = 10; at < 10 + words[9] / 4;) {
    shared.timeStamps.push_back(words.at(at) | uint64_t{words.at(at + 1)} << 32);
    const uint32_t frames = words.at(at + 2);
    at += 3;
    for (uint32_t frame = 0; frame < frames; ++frame) {
      for (Signal& signal : shared.audio) signal.push_back(std::bit_cast<float>(words.at(at++)));
    }
  }
  return shared;
}

std::vector<uint32_t> FloatHeader(uint32_t channels, float rate = 48000) {
  // The first four words are the GUID of the IEEE float subtype as it lies in little-endian
  // memory. Then come channels, bytes and bits per sample, the rate as a float and the channel
  // mask.
  return {3, 0x00100000, 0xAA000080, 0x719B3800, channels, 4, 32, std::bit_cast<uint32_t>(rate), 3};
}

uint64_t Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return counter.QuadPart / (frequency.QuadPart / 10'000'000);
}

Audio Channels(const Audio& audio, size_t first, size_t end) {
  return {audio.begin() + first, audio.begin() + end};
}

// The time-outs of the DLL's waits on the calling thread.
thread_local std::vector<DWORD>* recordedWaits = nullptr;
DWORD WINAPI RecordingWait(HANDLE object, DWORD milliseconds) {
  if (recordedWaits) recordedWaits->push_back(milliseconds);
  return WaitForSingleObject(object, milliseconds);
}

// 5.1 into a stereo endpoint.
class SharingPeer : private ExclusiveSharing, public DllTest {
 protected:
  void Lock(int32_t processingChannels, uint32_t rate = 48000) {
    endpoint.SetRecord("output-mode", FirstChannelsOfSix(processingChannels));
    endpoint.Set("audio-sharing-enable", 1);
    stream.Lock({rate, 6, 2});
  }
  void LockAndOpen(int32_t processingChannels) {
    Lock(processingChannels);
    ASSERT_TRUE(peer.Do("open"));
  }

  // One frame more than `blocks` makes the wrapper process the last of them.
  static Audio Noise(size_t blocks, size_t moreFrames = 0) {
    return uncorrelated_noise(6, -30, blocks * kBlock + moreFrames);
  }
  static Audio Rendered(int32_t channels, const Audio& input) {
    ReferenceEngine engine;
    engine.SetOutputMode(FirstChannelsOfSix(channels));
    return engine.run(input);
  }

  SharedAudio Read() { return Parse(peer.ReadWords()); }
  void ExpectAudible() {
    for (const Signal& signal : Play(stream, Noise(8))) EXPECT_GT(rms_db(settled(signal)), -40);
  }

  Stream stream{endpoint};
  Peer peer{L"{569DCA4C-2613-4B3A-B53D-BA83CF2DEF86}", 65576};
};

TEST_F(SharingPeer, ReadsTheHeaderAndExactlyTheExtraChannelsInBothLayouts) {
  const Audio input = Noise(16);
  for (uint32_t channels : {4, 5}) {
    SCOPED_TRACE(channels);
    LockAndOpen(channels);
    EXPECT_TRUE(peer.Do("announced"));
    EXPECT_EQ(Read().format, FloatHeader(channels - 2));
    EXPECT_TRUE(Read().timeStamps.empty());

    const uint64_t start = Now();
    const Audio output = Play(stream, input, kBlock);
    Play(stream, Noise(0, 1));
    EXPECT_TRUE(peer.Do("announced"));
    const SharedAudio shared = Read();
    const Audio rendered = Rendered(channels, input);
    // Two silent signals would also compare equal, so the extra channels must carry sound.
    ASSERT_GT(rms_db(rendered[2]), -40);
    EXPECT_TRUE(output == ReferenceEngine::Delayed(Channels(rendered, 0, 2), kBlock));
    EXPECT_TRUE(shared.audio == Channels(rendered, 2, channels));

    ASSERT_EQ(shared.timeStamps.size(), 16u);
    // Finds the first stamp that is not below its successor, so end() means strictly rising.
    EXPECT_EQ(std::ranges::adjacent_find(shared.timeStamps, std::greater_equal()), shared.timeStamps.end());
    EXPECT_TRUE(start <= shared.timeStamps.front() && shared.timeStamps.back() <= Now());
    stream.Unlock();
  }
}

TEST_F(SharingPeer, TheLatencyDelaysTheMainOutputUntilSpatialSuspendsBoth) {
  const Audio input = Noise(24), main = Channels(Rendered(4, input), 0, 2);
  endpoint.Set("audio-sharing-latency", 100);
  LockAndOpen(4);
  // 100 ms at 48 kHz are 4,800 frames, on top of the one block that the wrapper holds back.
  EXPECT_TRUE(Play(stream, input) == ReferenceEngine::Delayed(main, kBlock + 4800));

  // Sharing goes on while the output fades out, four blocks.
  endpoint.Set("spatial-enable", 1);
  Play(stream, Audio(6, Signal(8 * kBlock)));
  const size_t chunks = Read().timeStamps.size();
  const Audio suspended = Play(stream, only_in(0, 6, input[0]));
  // Now the input comes through after 768 frames, far less than the 5,056 before, so the latency
  // is gone as well.
  EXPECT_LT(match(suspended[0], input[0], 3 * kBlock).error_db, -40);
  EXPECT_EQ(Read().timeStamps.size(), chunks);

  // What the ring held when it was suspended is not played: with the input silent, nothing is.
  Play(stream, Audio(6, Signal(8 * kBlock)));
  endpoint.Set("spatial-enable", 0);
  // 8,896 frames outlast the 4,800 of the ring, so anything left in it would come out here.
  EXPECT_LT(db_from_amplitude(peak(Play(stream, Audio(6, Signal(4800 + 16 * kBlock))))), -100);
  const size_t resumed = Read().timeStamps.size();
  Play(stream, Noise(4));
  EXPECT_EQ(Read().timeStamps.size(), resumed + 4);
  EXPECT_FALSE(log.Contains("mivo_vr_prepare failed"));
}

TEST_F(SharingPeer, TheLongestLatencyHoldsAfterARelockAtTheHighestRate) {
  endpoint.Set("audio-sharing-latency", 1000);
  LockAndOpen(4);
  // The odd 100 frames leave a block partly filled when the relock comes.
  Play(stream, Noise(4, 100));
  Lock(5, 192000);
  EXPECT_EQ(Read().format, FloatHeader(3, 192000));
  const Audio input = Noise(700);
  // The 1,000 ms asked for are held to 800 ms: 153,600 frames at 192 kHz. 700 blocks are 179,200
  // frames, enough to get past the whole delay of 156,672.
  EXPECT_LT(match(Play(stream, input)[0], input[0], 3072 + 153600).error_db, -40);
}

TEST_F(SharingPeer, AFullBlockIsClearedAndWrittenAgain) {
  LockAndOpen(4);
  // 31 chunks of 2,060 bytes fit.
  const Audio input = Noise(33, 1);
  Play(stream, input);
  Audio last = Channels(Rendered(4, input), 2, 4);
  // 31 chunks take 63,860 bytes, and a 32nd would need 65,920 of the 65,536. The block is cleared
  // for it, so chunks 32 and 33 are what remains.
  for (Signal& signal : last) signal.erase(signal.begin(), signal.end() - 2 * kBlock);
  EXPECT_TRUE(Read().audio == last);
  ASSERT_EQ(log.Find(kBlockIsFull).size(), 1u);
  EXPECT_EQ(log.Find(kBlockIsFull)[0].keyword, 0x20u);
}

TEST_F(SharingPeer, TheHeaderFollowsAChannelCountThatChangesWhileAudioRuns) {
  LockAndOpen(4);
  Play(stream, Noise(1));
  for (uint32_t channels : {10, 3}) {
    endpoint.SetRecord("output-mode", FirstChannelsOfSix(channels));
    Play(stream, Noise(12));  // the output fades out and in around the change
    ExpectAudible();
    // Parse applies the one channel count of the header to the whole block, so chunks left from
    // the earlier layout would be misread.
    const SharedAudio shared = Read();
    EXPECT_EQ(shared.format, FloatHeader(channels - 2));
    EXPECT_GT(rms_db(shared.audio[0]), -40);
  }
}

TEST_F(SharingPeer, OneThatHoldsTheMutexCostsABlockOneShortWaitAndOneThatDiesWithItNothing) {
  LockAndOpen(4);
  ASSERT_TRUE(peer.Do("hold"));
  // Relocks while the mutex is held. The header must still be right in the end, which the
  // successor checks.
  Lock(5);

  std::vector<DWORD> waits;
  ASSERT_TRUE(standin::RedirectImport(host.Library(), "WaitForSingleObject", RecordingWait));
  recordedWaits = &waits;
  ExpectAudible();
  recordedWaits = nullptr;
  // Of the eight blocks fed after the relock seven are processed, and each tries the mutex once
  // for 20 ms.
  EXPECT_EQ(waits, std::vector<DWORD>(7, 20));
  EXPECT_EQ(log.Find(kBlockIsHeld).size(), 7u);

  peer.Kill();
  ExpectAudible();
  EXPECT_EQ(log.Find(kBlockIsHeld).size(), 7u);
  Peer successor(L"{569DCA4C-2613-4B3A-B53D-BA83CF2DEF86}", 65576);
  ASSERT_TRUE(successor.Do("open"));
  const SharedAudio shared = Parse(successor.ReadWords());
  EXPECT_EQ(shared.format, FloatHeader(3));
  // The block left over from the first run is completed by the second, which makes eight chunks;
  // the seven refused ones are lost.
  EXPECT_EQ(shared.timeStamps.size(), 8u);
}

TEST_F(SharingPeer, RandomBytesDoNotReachTheMainOutput) {
  const Audio input = Noise(400);
  for (uint32_t channels : {4, 5}) {
    LockAndOpen(channels);
    ASSERT_TRUE(peer.Do("scribble"));
    const Audio output = Play(stream, input);
    ASSERT_TRUE(peer.Do("rest"));
    EXPECT_TRUE(output == ReferenceEngine::Delayed(Channels(Rendered(channels, input), 0, 2), kBlock));
  }
}

TEST_F(SharingPeer, TheBlockExistsOnlyForSharingAndOnlyForThoseThatItsDescriptorNames) {
  stream.Lock();
  EXPECT_EQ(peer.Ask("probe"), "2 2 2");  // ERROR_FILE_NOT_FOUND
  Lock(4);
  // Error 5 shows that the objects are there, since a missing one gives 2.
  EXPECT_EQ(peer.Ask("probe"), "5 5 5");  // ERROR_ACCESS_DENIED
}

}  // namespace
