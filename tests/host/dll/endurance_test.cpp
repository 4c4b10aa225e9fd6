// The object in long use. The hour of audio is cut short unless VELMAR_ENDURANCE is set:
//
//   VELMAR_ENDURANCE=1 PRESETS=windows-x64 scripts/test Endurance
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#include "apo/property_keys.h"
#include "tests/host/dll/dll_test.h"
#include "tests/support/recordings.h"

namespace test {
namespace {

std::string NameOf(const ScalarParameter& parameter) { return standin::ToUtf8(parameter.name); }

class Dice {
 public:
  explicit Dice(uint32_t seed) : m_random(seed) {}

  int32_t Between(int32_t lowest, int32_t highest) {
    return std::uniform_int_distribution(lowest, highest)(m_random);
  }
  template <class T, size_t kCount>
  const T& OneOf(const T (&choices)[kCount]) {
    return choices[Between(0, kCount - 1)];
  }

 private:
  std::mt19937 m_random;
};

// Three bands, with `arrays` lists of values up to `value`.
std::vector<int32_t> BandRecord(int arrays, int32_t value) {
  std::vector<int32_t> words = {3, 3, 100, 1000, 8000};
  for (int array = 0; array < arrays; ++array) words.insert(words.end(), {3, value, value / 2, value});
  return words;
}

void SetBandRecords(Endpoint& endpoint, int32_t db16) {
  endpoint.SetRecord("ieq-bands", BandRecord(1, db16));
  endpoint.SetRecord("graphic-equalizer-bands", BandRecord(1, db16));
  endpoint.SetRecord("audio-optimizer-bands", BandRecord(8, db16));
  endpoint.SetRecord("regulator-tuning", BandRecord(3, -std::abs(db16)));
}

// Audio sharing is left out: its block is one for the whole machine, and other tests listen to it.
void ChangeSomething(Endpoint& endpoint, Dice& dice) {
  constexpr const char* kSwitches[] = {"bypass",    "disable-sysfx",        "stereo-input-switch",
                                       "path-mode", "harmonic-bass-enable", "extended-bed-enable"};
  const ScalarParameter& scalar = dice.OneOf(kScalarParameters);
  switch (dice.Between(0, 7)) {
    case 0: return endpoint.Set("output-mode", dice.Between(0, 15));
    case 1: return endpoint.Set(dice.OneOf(kSwitches), dice.Between(0, 3) == 0);
    case 2: return SetBandRecords(endpoint, dice.Between(-480, 480));
    default: return endpoint.Set(NameOf(scalar), dice.Between(scalar.lowest, scalar.highest));
  }
}

// What this process holds. Wine's GetProcessHandleCount and memory counters do not tell.
struct Holdings {
  int64_t handles = 0;
  int64_t heapBytes = 0;
  int64_t mappedViews = 0;
};

Holdings CountHoldings() {
  Holdings held;
  constexpr uintptr_t kHandleStep = 4, kHighestHandle = 2048 * kHandleStep;
  for (uintptr_t handle = kHandleStep; handle <= kHighestHandle; handle += kHandleStep) {
    DWORD flags;
    held.handles += GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags);
  }
  HANDLE heaps[32];
  for (const HANDLE heap : std::span(heaps, GetProcessHeaps(std::size(heaps), heaps))) {
    HeapLock(heap);
    for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) held.heapBytes += entry.cbData;
    }
    HeapUnlock(heap);
  }
  MEMORY_BASIC_INFORMATION region;
  for (const char* next = nullptr; VirtualQuery(next, &region, sizeof region); next += region.RegionSize) {
    held.mappedViews += region.State == MEM_COMMIT && region.Type == MEM_MAPPED;
  }
  return held;
}

class Endurance : public DllTest {
 protected:
  Endurance() : DllTest(LogLevel::kError) {}

  // Locks, plays and unlocks while two threads change properties. Every few rounds a new object takes over,
  // with the next init form.
  void PlayRounds(int rounds) {
    // Not std::jthread, which the C++ library of the ARM64 build lacks.
    std::atomic<bool> stop = false;
    const auto meddle = [this, &stop](uint32_t seed) {
      for (Dice dice(seed); !stop; Sleep(1)) ChangeSomething(endpoint, dice);
    };
    std::thread meddlers[] = {std::thread(meddle, rounds), std::thread(meddle, rounds + 1)};
    PlayRoundsWhileMeddled(rounds);
    stop = true;
    for (std::thread& meddler : meddlers) meddler.join();
  }

  void PlayRoundsWhileMeddled(int rounds) {
    constexpr int kRoundsPerObject = 4;
    constexpr InitForm kForms[] = {InitForm::kFirst, InitForm::kSecond, InitForm::kThird};
    constexpr uint32_t kRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};
    constexpr uint32_t kChannels[] = {1, 2, 4, 6, 8};
    Dice dice(rounds + 2);
    std::optional<Stream> stream;
    for (int round = 0; round < rounds; ++round) {
      if (round % kRoundsPerObject == 0) stream.emplace(endpoint, kForms[round % std::size(kForms)]);
      const standin::StreamFormat format{dice.OneOf(kRates), dice.OneOf(kChannels), dice.OneOf(kChannels)};
      stream->Lock(format);
      const Signal input = white_noise(-20, size_t{format.rate} / 20 * format.inputChannels, round + 1);
      ASSERT_LT(peak(stream->Process(input, dice.Between(1, 2000))), 4) << "round " << round;
      stream->Unlock();
      log.Take();
    }
    stream.reset();
    host.RenewQueue();
  }
};

TEST_F(Endurance, RoundsOfLockAndUnlockUnderChangingPropertiesLeakNothing) {
  constexpr int kRounds = 1000;
  // Lets the store and every lazily built table reach their size.
  for (const ScalarParameter& scalar : kScalarParameters) endpoint.Set(NameOf(scalar), scalar.lowest);
  SetBandRecords(endpoint, 0);
  PlayRounds(30);

  const Holdings before = CountHoldings();
  PlayRounds(kRounds);
  const Holdings after = CountHoldings();
  std::printf("%d rounds: handles %lld to %lld, heap %lld to %lld bytes, views %lld to %lld\n", kRounds,
              before.handles, after.handles, before.heapBytes, after.heapBytes, before.mappedViews,
              after.mappedViews);
  // A mutex gets a handle when it is first contended. A leak per object of one form would count 83 times.
  EXPECT_LE(after.handles - before.handles, 16);
  EXPECT_EQ(after.mappedViews, before.mappedViews);
  // Set where the heap shows freed blocks as in use, which hides a leak among them.
  if (std::getenv("VELMAR_HEAP_UNCOUNTED")) {
    std::puts("The heap's bytes are not counted");
  } else {
    EXPECT_LE(after.heapBytes - before.heapBytes, 4096);
  }
}

struct Chain {
  const char* name;
  EndpointFormFactor formFactor;
  uint32_t inputChannels;
  int32_t outputMode;
};

class EnduranceOfChain : public Endurance, public testing::WithParamInterface<Chain> {};
INSTANTIATE_TEST_SUITE_P(, EnduranceOfChain,
                         testing::Values(Chain{"StereoUpmixedForHeadphones", Headphones, 2, 9},
                                         Chain{"SurroundOnTwoSpeakers", Speakers, 8, 11}),
                         [](const auto& chain) { return chain.param.name; });

// Scenes of a few seconds that drive adaptive gains to both of their ends. The last is ordinary.
std::vector<Signal> Scenes(uint32_t channels) {
  constexpr size_t kRate = 48000, kFrames = 3 * kRate;
  const auto inEveryChannel = [&](const Signal& signal) {
    Signal interleaved;
    for (const float sample : signal) interleaved.insert(interleaved.end(), channels, sample);
    return interleaved;
  };
  return {white_noise(6, kFrames * channels),
          Signal(kFrames * channels, 0.0f),
          inEveryChannel(sine(40, -3, kFrames, kRate)),
          white_noise(-130, kFrames * channels),
          Signal(kFrames * channels, 1.0f),
          inEveryChannel(recorded_speech(-25, kFrames, kRate))};
}

TEST_P(EnduranceOfChain, WithEveryModuleOnStaysWithinFullScaleAndAudible) {
  constexpr int kSecondsPerPass = 18;
  const int passes = (std::getenv("VELMAR_ENDURANCE") ? 3600 : 90) / kSecondsPerPass;
  const Chain& chain = GetParam();
  Endpoint device(host, chain.formFactor);
  for (const ScalarParameter& scalar : kScalarParameters) {
    const std::string name = NameOf(scalar);
    if (name.ends_with("-enable") || name.ends_with("-amount")) device.Set(name, scalar.highest);
  }
  SetBandRecords(device, 64);
  device.Set("harmonic-bass-enable", 1);
  device.SetRecord("output-mode", {chain.outputMode, 2, 0});
  Stream stream(device, InitForm::kSecond);
  stream.Lock({.inputChannels = chain.inputChannels});

  const std::vector<Signal> scenes = Scenes(chain.inputChannels);
  std::vector<double> speechDb;
  for (int pass = 0; pass < passes; ++pass) {
    Signal output;
    for (const Signal& scene : scenes) {
      output = stream.Process(scene);
      ASSERT_LE(peak(output), 1) << "pass " << pass;
    }
    speechDb.push_back(rms_db(settled(output)));
  }
  const auto [softest, loudest] = std::ranges::minmax(speechDb);
  std::printf("%d s: speech between %.1f and %.1f dB\n", passes * kSecondsPerPass, softest, loudest);
  EXPECT_GT(softest, -50);
  EXPECT_LT(loudest - softest, 6);
  for (const auto& error : log.Take()) ADD_FAILURE() << error.text;
}

}  // namespace
}  // namespace test
