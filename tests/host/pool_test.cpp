// How much of an object's pool the keys that build the engine can ask for.
#include <gtest/gtest.h>

#include "apo/wrappers/lib_wrapper_vr.h"
#include "standin/property_store.h"
#include "standin/settings.h"
#include "tests/support/engine_rig.h"

namespace {

constexpr uint32_t kChannels = 8;

// Locks with every module built. Gives the bytes that were taken, or nothing if the pool is too small.
std::optional<size_t> PoolUse(std::vector<uint8_t>& pool, uint32_t rate, uint32_t formFactor,
                              bool extendedBed, int32_t objects) {
  const auto store = MakeComObject<standin::PropertyStore>();
  store->SetInteger(HuxKey(HuxPid::kHarmonicBassOn), 1);
  store->SetInteger(HuxKey(HuxPid::kExtendedBed), extendedBed);
  store->SetInteger(HuxKey(HuxPid::kMaxObjects), objects);
  ApoInfo info = {.sample_rate = rate,
                  .input_channels = kChannels,
                  .output_channels = kChannels,
                  .endpoint_store = store.Get(),
                  .form_factor = formFactor,
                  .arena = {pool.data(), pool.size(), pool.data()}};
  if (!LibWrapperVr().InitLibrary(&info)) return std::nullopt;
  return info.arena.cursor - info.arena.base;
}

// The most at any rate, with either tuning and either bed. The ring of 800 ms does not count: it can do
// without the pool.
size_t LargestNeed(int32_t objects) {
  std::vector<uint8_t> ample(8 * kMemoryPoolBytes);
  size_t largest = 0;
  for (uint32_t rate : test::kRates) {
    const size_t ringBytes = rate * 8 / 10 * kChannels * sizeof(float);
    for (uint32_t formFactor : {Speakers, Headphones}) {
      for (bool extendedBed : {false, true}) {
        largest =
            std::max(largest, PoolUse(ample, rate, formFactor, extendedBed, objects).value() - ringBytes);
      }
    }
  }
  std::printf("%d objects: %zu of %zu bytes\n", objects, largest, kMemoryPoolBytes);
  return largest;
}

// The documented count is the most that velmar-run takes by name: one more does not fit the dearest
// configuration.
TEST(Pool, HoldsEveryModuleAndTheDocumentedObjectsButNotTheEnginesMost) {
  const int32_t documentedObjects = standin::FindSetting("max-objects")->range.highest;
  EXPECT_LE(LargestNeed(0), kMemoryPoolBytes);
  EXPECT_LE(LargestNeed(documentedObjects), kMemoryPoolBytes);
  EXPECT_GT(LargestNeed(MIVO_VR_MAX_OBJECTS), kMemoryPoolBytes);

  std::vector<uint8_t> pool(kMemoryPoolBytes);
  EXPECT_TRUE(PoolUse(pool, 192000, Headphones, true, documentedObjects));
  EXPECT_FALSE(PoolUse(pool, 192000, Headphones, true, documentedObjects + 1));
  EXPECT_FALSE(PoolUse(pool, 192000, Headphones, true, MIVO_VR_MAX_OBJECTS));
}

}  // namespace
