// Audio through a locked object.
#include <algorithm>
#include <cmath>

#include "standin/imports.h"
#include "tests/host/dll/dll_test.h"

namespace test {
namespace {

using Processing = DllTest;

class ProcessingAtRate : public DllTest, public testing::WithParamInterface<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(, ProcessingAtRate,
                         testing::Values(32000, 44100, 48000, 88200, 96000, 176400, 192000),
                         testing::PrintToStringParamName());

TEST_P(ProcessingAtRate, EveryChannelPairFollowsTheSystemGain) {
  Stream stream(endpoint);
  for (uint32_t inputs : {1, 2, 4, 6, 8}) {
    for (uint32_t outputs : {1, 2, 4, 6, 8}) {
      SCOPED_TRACE(testing::Message() << inputs << " to " << outputs);
      // Each level comes from a fresh lock with the gain already set, so one measurement cannot
      // run on into the next.
      const auto levelAt = [&](int32_t gain) {
        endpoint.Set("system-gain", gain);
        stream.Lock({GetParam(), inputs, outputs});
        const double level = OutputLevelDb(stream);
        stream.Unlock();
        return level;
      };
      const double plain = levelAt(0);
      EXPECT_NEAR(plain, -40, 12);
      // The gain counts in sixteenths of a dB: -96 / 16 = -6. Taking the difference cancels what
      // the channel pair itself does to the level, hence the narrow tolerance here and the wide
      // one above.
      EXPECT_NEAR(levelAt(-96) - plain, -6, 0.05);
    }
  }
}

TEST_P(ProcessingAtRate, DelaysByTheLatencyThatItReports) {
  const uint32_t rate = GetParam();
  Stream stream(endpoint);
  stream.Lock({rate});
  // The latency doubles with each rate family: 768 frames at 48000 Hz, 1536 at 96000 and 3072 at
  // 192000 are all 16 ms.
  EXPECT_EQ(stream.LatencyFrames(), rate <= 48000 ? 768u : rate <= 96000 ? 1536u : 3072u);
  const Audio input = uncorrelated_noise(2, -30, rate / 4);
  const Audio output = Play(stream, input);
  for (size_t channel : {0, 1}) {
    const Match delayed = match(output[channel], input[channel], stream.LatencyFrames());
    EXPECT_NEAR(delayed.gain, 1, 0.01);
    EXPECT_LT(delayed.error_db, -40);
  }
}

TEST_F(Processing, ThePeriodDoesNotChangeASample) {
  endpoint.Set("volume-leveler-enable", 1);
  const Audio input = uncorrelated_noise(6, -25, 12000);
  const auto render = [&](uint32_t period) {
    Stream stream(endpoint);
    stream.Lock({.inputChannels = 6});
    return Play(stream, input, period);
  };
  const Audio expected = render(480);
  // Without this check, renderings that are all silent would compare equal and pass.
  EXPECT_GT(rms_db(expected[0]), -40);
  // The comparison is exact, from one frame at a time up to periods longer than the 480 of the
  // reference.
  for (uint32_t period : {1, 100, 2000}) EXPECT_TRUE(render(period) == expected) << period;
}

TEST_F(Processing, ARelockStartsLikeANewObject) {
  const Audio input = uncorrelated_noise(2, -20, 4800);
  Stream fresh(endpoint), used(endpoint);
  // The first lock differs in rate and channels and gets loud noise, so that anything kept across
  // Unlock would show against the fresh stream.
  used.Lock({192000, 8, 8});
  Play(used, uncorrelated_noise(8, -10, 5000), 1000);
  used.Unlock();
  used.Lock();
  fresh.Lock();
  EXPECT_TRUE(Play(used, input) == Play(fresh, input));
}

TEST_F(Processing, PlaysItsTailIntoSilenceAndNeverTheSilentBuffersContent) {
  Stream stream(endpoint);
  stream.Lock();
  stream.Process(white_noise(-20, 9600));
  Signal output(960);
  // 960 samples are 480 stereo frames, so a latency of 768 frames spans 1.6 periods: two buffers
  // still carry the tail, and the third is silent.
  for (const APO_BUFFER_FLAGS expected : {BUFFER_VALID, BUFFER_VALID, BUFFER_SILENT}) {
    // NaN carries through arithmetic, so content that was read despite the silent flag would spoil
    // the output.
    Signal undefined(960, NAN);
    EXPECT_EQ(stream.ProcessPeriod(undefined, output, BUFFER_SILENT), expected);
    EXPECT_LT(peak(output), 1);
  }
}

TEST_F(Processing, AModeThatTheEngineRefusesGivesSilenceAndAnError) {
  Stream stream(endpoint);
  stream.Lock();
  // Shows that the stream sounds before the change, so that the silence below comes from the
  // refused mode. The stream stays locked throughout.
  ASSERT_GT(OutputLevelDb(stream), -41);
  endpoint.Set("output-mode", 15);  // needs the extended bed
  EXPECT_EQ(OutputLevelDb(stream), db_from_amplitude(0));
  EXPECT_TRUE(log.Contains("mivo_vr_prepare failed"));
}

// The calls that this thread makes of the C library's allocator, from inside the DLL.
thread_local int t_allocations;
// The counter goes up before the call is passed on, so failed allocations count too.
void* CountedMalloc(size_t bytes) { return ++t_allocations, std::malloc(bytes); }
void* CountedCalloc(size_t count, size_t bytes) { return ++t_allocations, std::calloc(count, bytes); }
void* CountedRealloc(void* block, size_t bytes) { return ++t_allocations, std::realloc(block, bytes); }

TEST_F(Processing, AllocatesAndLogsNothing) {
  // Only malloc has to be found among the DLL's imports; the results for the other two are not
  // checked.
  ASSERT_TRUE(standin::RedirectImport(host.Library(), "malloc", CountedMalloc));
  standin::RedirectImport(host.Library(), "calloc", CountedCalloc);
  standin::RedirectImport(host.Library(), "realloc", CountedRealloc);
  Stream stream(endpoint);
  stream.Lock({.inputChannels = 6});
  // Locking has to allocate, which proves that the redirection works; otherwise the zeros below
  // would mean nothing.
  ASSERT_GT(t_allocations, 0) << "the counter does not see the DLL";

  const std::pair<const char*, int32_t> changes[] = {{"volume-leveler-enable", 1},
                                                     {"dialog-enhancer-enable", 1},
                                                     {"ieq-enable", 1},
                                                     {"output-mode", 2},
                                                     {"output-mode", 8},
                                                     {"output-mode", 11},
                                                     {"output-mode", 12},
                                                     {"bypass", 1},
                                                     {"bypass", 0}};
  // The stream stays locked and the settings add up from row to row, so later modes run with the
  // leveler, dialog enhancer and ieq switched on.
  for (const auto& [name, value] : changes) {
    endpoint.Set(name, value);
    // The counter and the log are cleared after Set, which leaves its own work out and judges just
    // the processing that follows the change.
    t_allocations = 0;
    log.Take();
    OutputLevelDb(stream);
    EXPECT_EQ(t_allocations, 0) << name;
    EXPECT_TRUE(log.Take().empty()) << name;
  }
}

}  // namespace
}  // namespace test
