// What the wrapper makes of channel layouts, tunings and doubtful records.
#include "apo/portable/mix_matrix_table.h"
#include "tests/host/dll/dll_test.h"
#include "tests/host/dll/reference_engine.h"

namespace {

using namespace test;

constexpr size_t kFrames = 4096;

class Wrapper : public DllTest {
 protected:
  // Each call locks a stream of its own with as many channels as the input has, so results under
  // different settings can be compared frame by frame.
  Audio LockAndPlay(const Audio& input, uint32_t outputChannels = 2, uint32_t rate = 48000) {
    Stream stream(endpoint);
    stream.Lock({rate, static_cast<uint32_t>(input.size()), outputChannels});
    return Play(stream, input);
  }
};

TEST_F(Wrapper, PresentsMonoAsStereoAndQuadAsFiveOneWithoutCentreAndLfe) {
  const Audio quad = uncorrelated_noise(4, -30, kFrames);
  EXPECT_TRUE(LockAndPlay({quad[0]}) == ReferenceEngine().Play({quad[0], quad[0]}));

  ReferenceEngine engine;
  engine.set_mode(MIVO_VR_MODE_5_1);
  const Signal silence(kFrames);
  // The third and fourth channels of quad are the surrounds, which in 5.1 come after the silent
  // centre and LFE.
  EXPECT_TRUE(LockAndPlay(quad, 6) == engine.Play({quad[0], quad[1], silence, silence, quad[2], quad[3]}));
}

// Windows lays channels out by rising mask bit. In 0x63F the back pair (0x30) therefore comes
// before the side pair (0x600), the reverse of what the engine takes. 0xFF has the pair 0xC0
// instead of the side pair, and a 5.1 mask has a single surround pair, so neither is exchanged.
TEST_F(Wrapper, ExchangesTheSurroundPairsOnlyOfSevenOneInWindowsOrder) {
  constexpr uint32_t kSevenOne = 0x63F, kWideSevenOne = 0xFF, kFiveOne = 0x3F, kFiveOneSide = 0x60F;
  constexpr uint32_t kStereo = 0x3, kUnnamed = 0;
  const struct {
    uint32_t inputChannels, inputMask, outputChannels, outputMask, mode;
    bool inputExchanged, outputExchanged;
  } cases[] = {
      {6, kFiveOne, 2, kStereo, MIVO_VR_MODE_HEADPHONES, false, false},
      {6, kFiveOneSide, 2, kStereo, MIVO_VR_MODE_HEADPHONES, false, false},
      {8, kSevenOne, 2, kStereo, MIVO_VR_MODE_HEADPHONES, true, false},
      {8, kWideSevenOne, 2, kStereo, MIVO_VR_MODE_HEADPHONES, false, false},
      {8, kUnnamed, 2, kStereo, MIVO_VR_MODE_HEADPHONES, false, false},
      {8, kSevenOne, 8, kSevenOne, MIVO_VR_MODE_7_1, true, true},
      {8, kSevenOne, 8, kWideSevenOne, MIVO_VR_MODE_7_1, true, false},
      {6, kFiveOneSide, 8, kSevenOne, MIVO_VR_MODE_7_1, false, true},
      {6, kFiveOne, 6, kFiveOneSide, MIVO_VR_MODE_5_1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.inputMask << " to " << c.outputMask << std::dec
                                    << " in mode " << c.mode);
    endpoint.Set("output-mode", c.mode);
    const Audio input = uncorrelated_noise(c.inputChannels, -30, kFrames);
    ReferenceEngine engine;
    engine.set_mode(c.mode);
    // Input and output are exchanged independently: from 0x63F to 0xFF the input alone is.
    Audio expected = engine.Play(c.inputExchanged ? ExchangePairs(input) : input);
    if (c.outputExchanged) expected = ExchangePairs(expected);

    Stream stream(endpoint);
    stream.Lock({48000, c.inputChannels, c.outputChannels, c.inputMask, c.outputMask});
    EXPECT_TRUE(Play(stream, input) == expected);
  }
}

TEST_F(Wrapper, AnEndpointOfSevenOneKeepsWindowsOrderWhileTheHeightsAreShared) {
  const ExclusiveSharing sharing;
  // Ten channels and no matrix: the first eight go to the endpoint, and the two heights are left
  // for sharing.
  endpoint.SetRecord("output-mode", {MIVO_VR_MODE_7_1_2, 10, 0});
  endpoint.Set("audio-sharing-enable", 1);
  const Audio input = uncorrelated_noise(8, -30, kFrames);
  ReferenceEngine engine;
  mivo_vr_output_mode_set(engine, MIVO_VR_MODE_7_1_2, 10, nullptr);
  Audio expected = engine.Play(ExchangePairs(input));
  expected.resize(8);
  EXPECT_TRUE(LockAndPlay(input, 8) == ExchangePairs(expected));
}

TEST_F(Wrapper, ChoosesTheTuningByFormFactorAndRate) {
  const Audio input = uncorrelated_noise(6, -30, 4 * kFrames);
  endpoint.Set("output-mode", MIVO_VR_MODE_HEADPHONES);
  const std::pair<EndpointFormFactor, mivo_vr_init_info_s> cases[] = {
      {Speakers, speaker_info(32000)}, {Speakers, speaker_info(44100)},     {Handset, speaker_info(176400)},
      {Speakers, speaker_info(96000)}, {Headphones, headphone_info(48000)}, {Headset, headphone_info(44100)}};
  for (const auto& [formFactor, info] : cases) {
    // The output mode stays the same throughout, so a difference can come from the tuning alone. A
    // handset counts as a speaker and a headset as headphones.
    endpoint.Set("form-factor-override", formFactor);
    ReferenceEngine engine(WithClassifier(info));
    engine.set_mode(MIVO_VR_MODE_HEADPHONES);
    EXPECT_TRUE(LockAndPlay(input, 2, info.sample_rate) == engine.Play(input))
        << formFactor << " " << info.sample_rate;
  }
}

TEST_F(Wrapper, ReplacesAnOutputModeThatCannotServeTheEndpoint) {
  const struct {
    const char* why;
    // A record is the mode, the processing channels, the number of matrix values and the values
    // themselves. {10, 2, 12, 16384} promises twelve values but holds one.
    std::vector<int32_t> record;
    uint32_t mode;
    bool sharing = false;
  } cases[] = {
      {"six channels and no matrix", {10}, 10},
      {"a matrix that is too short", {11, 2, 2, 16384, 16384}, 11},
      {"a record for another endpoint", FirstChannelsOfSix(4), 1},
      {"a record that is cut off", {10, 2, 12, 16384}, 10},
      {"five channels and no matrix", {10, 5, 0}, 10, true},
      {"more channels than the engine has", FirstChannelsOfSix(40), 1, true},
  };
  const Audio input = uncorrelated_noise(6, -30, kFrames);
  for (const auto& c : cases) {
    // Earlier records go first, so that the line checked below can only come from this case.
    log.Take();
    endpoint.SetRecord("output-mode", c.record);
    endpoint.Set("audio-sharing-enable", c.sharing);

    const int32_t* matrix = nullptr;
    // Makes sure that the table has a matrix for this very mode, without which the reference would
    // be set up differently.
    ASSERT_EQ(GetMixMatrixTable(c.mode, 2, &matrix), c.mode);
    ReferenceEngine engine;
    mivo_vr_output_mode_set(engine, c.mode, 2, matrix);
    EXPECT_TRUE(LockAndPlay(input) == engine.Play(input)) << c.why;
    EXPECT_TRUE(log.Contains("In use: num_output_channels=2, processing_mode=" + std::to_string(c.mode)))
        << c.why;
  }
}

TEST_F(Wrapper, TheStereoInputSwitchKeepsOnlyStereoInputPlain) {
  const Audio stereo = uncorrelated_noise(2, -30, kFrames), surround = uncorrelated_noise(6, -30, kFrames);
  const Audio plain = LockAndPlay(stereo);
  endpoint.Set("output-mode", MIVO_VR_MODE_HEADPHONES);
  const Audio rendered = LockAndPlay(surround);
  // Shows that the mode changes stereo input too, without which the comparison after the switch
  // would prove nothing.
  EXPECT_FALSE(LockAndPlay(stereo) == plain);

  endpoint.Set("stereo-input-switch", 1);
  EXPECT_TRUE(LockAndPlay(stereo) == plain);
  EXPECT_TRUE(LockAndPlay(surround) == rendered);
}

TEST_F(Wrapper, IgnoresABandRecordWithFewerValuesThanBands) {
  const Audio input = uncorrelated_noise(2, -30, kFrames);
  endpoint.Set("graphic-equalizer-enable", 1);
  // Taken with the equalizer already on, so only the band record can make a difference.
  const Audio flat = LockAndPlay(input);
  // Three bands at 100, 1000 and 8000, but a count of two values after them. The record is dropped
  // whole rather than applied to two bands.
  endpoint.SetRecord("graphic-equalizer-bands", {3, 3, 100, 1000, 8000, 2, 96, 96});
  EXPECT_TRUE(LockAndPlay(input) == flat);
}

}  // namespace
