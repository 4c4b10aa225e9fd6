// Where each input channel arrives in the plain output modes and through a custom matrix.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/engine_rig.h"

namespace test {
namespace {

// names[i] labels channel i in the route strings, so it must hold as many names as there are
// channels. Eight channels alone are ambiguous: k71 and k512 have the same count and differ in
// their last pair, which is why heights is passed to the engine with each call.
struct Layout {
  uint32_t channels;
  bool heights;
  std::vector<std::string> names;
};

// S is the surround pair, B the back pair and H the height pair.
const Layout kMono = {1, false, {"M"}};
const Layout kStereo = {2, false, {"L", "R"}};
const Layout k51 = {6, false, {"L", "R", "C", "LFE", "LS", "RS"}};
const Layout k71 = {8, false, {"L", "R", "C", "LFE", "LS", "RS", "LB", "RB"}};
const Layout k512 = {8, true, {"L", "R", "C", "LFE", "LS", "RS", "LH", "RH"}};
const Layout k712 = {10, true, {"L", "R", "C", "LFE", "LS", "RS", "LB", "RB", "LH", "RH"}};

// Each output as a list of gains and inputs, the outputs separated by '|'.
struct Route {
  // Bound to one of the layouts above, which stand earlier in this file and are therefore built
  // before kRoutes.
  const Layout& input;
  std::vector<uint32_t> modes;
  std::string outputs;
};

// Ends in a separator, so whatever is appended starts at output 4. Appending "| | 1 LS | 1 RS"
// leaves outputs 4 and 5 empty and puts LS in output 6 and RS in output 7.
const std::string kFronts = "1 L | 1 R | 1 C | 1 LFE |";
// C is named twice because it reaches mono through both left and right, each time at .707 * .707 =
// .5; parse_gains adds the two to 1. LFE is not named, so it has to be absent.
const std::string kMonoFronts = ".707 L .707 R .5 C .5 C ";

// Each layout has every mode from 0 to 7 in exactly one entry, and modes that give the same result
// share one. An input that an output does not name is expected to be silent there.
const Route kRoutes[] = {
    {kMono, {0}, "1 M"},
    {kMono, {1, 2, 3, 4, 5, 6, 7}, ".707 M | .707 M"},

    {kStereo, {0}, ".707 L .707 R"},
    {kStereo, {1, 2, 3, 4, 5, 6, 7}, "1 L | 1 R"},

    {k51, {0}, kMonoFronts + ".5 LS .5 RS"},
    {k51, {1}, "1 L .707 C .707 LS | 1 R .707 C .707 RS"},
    {k51, {2}, "1 L .707 C -.87 LS -.5 RS | 1 R .707 C .5 LS .87 RS"},
    {k51, {3, 4, 6, 7}, kFronts + "1 LS | 1 RS"},
    {k51, {5}, kFronts + "| | 1 LS | 1 RS"},

    {k71, {0}, kMonoFronts + ".353 LS .353 RS .353 LB .353 RB"},
    {k71, {1}, "1 L .707 C .5 LS .5 LB | 1 R .707 C .5 RS .5 RB"},
    {k71, {2}, "1 L .707 C -.87 LS -.5 RS -1.007 LB -.87 RB | 1 R .707 C .5 LS .87 RS .87 LB 1.007 RB"},
    {k71, {3, 6}, kFronts + ".707 LS .707 LB | .707 RS .707 RB"},
    {k71, {4}, kFronts + "1 LS .87 LB .5 RB | 1 RS .5 LB .87 RB"},
    {k71, {5, 7}, kFronts + "1 LS | 1 RS | 1 LB | 1 RB"},

    {k512, {0}, kMonoFronts + ".5 LS .5 RS .353 LH .353 RH"},
    {k512, {1}, "1 L .707 C .707 LS .5 LH | 1 R .707 C .707 RS .5 RH"},
    {k512,
     {2},
     "1 L .707 C -.798 LS -.798 LH -.459 RS -.459 RH | 1 R .707 C .459 LS .459 LH .798 RS .798 RH"},
    {k512, {3, 4}, kFronts + "1 LS .707 LH | 1 RS .707 RH"},
    {k512, {5}, kFronts + "1.09 LH | 1.09 RH | 1.09 LS | 1.09 RS"},
    {k512, {6}, kFronts + "1 LS | 1 RS | 1 LH | 1 RH"},
    {k512, {7}, kFronts + "| | 1 LS | 1 RS | 1 LH | 1 RH"},

    {k712, {0}, kMonoFronts + ".353 LS .353 RS .353 LB .353 RB .353 LH .353 RH"},
    {k712, {1}, "1 L .707 C .5 LS .5 LB .5 LH | 1 R .707 C .5 RS .5 RB .5 RH"},
    {k712,
     {2},
     "1 L .707 C -.81 LS -.465 RS -.924 LB -.798 RB -.798 LH -.459 RH |"
     "1 R .707 C .465 LS .81 RS .798 LB .924 RB .459 LH .798 RH"},
    {k712, {3}, kFronts + ".707 LS .707 LB .707 LH | .707 RS .707 RB .707 RH"},
    {k712, {4}, kFronts + ".931 LS .917 LH .798 LB .459 RB | .931 RS .917 RH .459 LB .798 RB"},
    {k712, {5}, kFronts + "1 LS .707 LH | 1 RS .707 RH | 1 LB | 1 RB"},
    {k712, {6}, kFronts + ".707 LS .707 LB | .707 RS .707 RB | 1 LH | 1 RH"},
    {k712, {7}, kFronts + "1 LS | 1 RS | 1 LB | 1 RB | 1 LH | 1 RH"},
};

// Returns one map from input name to gain for each of ten outputs, the widest case here. The row
// index is not checked, so a string may describe ten outputs at most.
std::vector<std::map<std::string, double>> parse_gains(const std::string& outputs) {
  std::vector<std::map<std::string, double>> gains(10);
  std::istringstream rows(outputs);
  std::string row, name;
  // Two separators in a row still yield an empty row and advance the index, which is how a silent
  // output is written.
  for (size_t output = 0; std::getline(rows, row, '|'); ++output) {
    std::istringstream terms(row);
    // Reading stops at the end of the row, and a repeated name adds up: ".5 C .5 C" gives C a gain
    // of 1.
    for (double gain; terms >> gain >> name;) gains[output][name] += gain;
  }
  return gains;
}

// Plays a tone of its own in every input, the LFE's in the bass and the last one's near the top of the
// band, and finds each tone in each output.
void expect_route(Engine& engine, const Layout& layout, const std::string& outputs, uint32_t output_count) {
  // Every tone makes a whole number of cycles in this many samples, so over a window of one period
  // the tones do not leak into each other's measurement.
  const size_t period = 8 * engine.block();
  const auto hz_of = [&](uint32_t channel) {
    // Channel 3 is the LFE in every layout that has one, and is tested for first. The other
    // channels get 40, 57, 74 and 108 cycles for channels 0, 1, 2 and 4, while the last gets 0.45
    // of the rate, 21600 Hz at 48000. In mono the only channel is also the last.
    const double cycles = channel == 3                     ? 2
                          : channel + 1 == layout.channels ? 0.45 * period
                                                           : 40 + 17 * channel;
    return std::round(cycles) * engine.rate() / period;
  };
  Audio input;
  for (uint32_t channel = 0; channel < layout.channels; ++channel)
    input.push_back(sine(hz_of(channel), -40, 2 * period, engine.rate()));

  // Has to be set before the run, which otherwise could not tell the two eight-channel layouts
  // apart.
  engine.call.height_layout = layout.heights;
  const Audio output = engine.run(input);
  // On a mismatch this leaves only the helper, before outputs that do not exist are indexed; the
  // caller's loop goes on.
  ASSERT_EQ(output.size(), output_count);

  auto expected = parse_gains(outputs);
  for (uint32_t from = 0; from < layout.channels; ++from) {
    // The window starts the engine's latency before the second period, so it holds the input that
    // is heard in that period of the output. The ratio below is then free of the delay. This needs
    // a latency of no more than one period.
    const auto sent = tone_phasor(Samples(input[from]).subspan(period - engine.latency(), period),
                                  hz_of(from), engine.rate());
    for (uint32_t to = 0; to < output_count; ++to) {
      // The ratio is complex and is compared with a real number, so a correct level with a wrong
      // phase fails too. A negative gain, such as -.87 LS, stands for an inverted signal.
      const auto gain = tone_phasor(settled(output[to]), hz_of(from), engine.rate()) / sent;
      // Looking up a name that the route does not mention inserts a zero, which makes silence the
      // expectation.
      const double wanted = expected[to][layout.names[from]];
      // The LFE's low-pass is made of overlapping bins and ripples by 0.2 dB.
      const double tolerance = from == 3 && wanted != 0 ? 0.025 : 0.004;
      EXPECT_LT(std::abs(gain - wanted), tolerance) << layout.names[from] << " to " << to << ": " << gain;
    }
  }
}

class Routing : public testing::TestWithParam<uint32_t> {};

TEST_P(Routing, EveryLayoutIntoEveryPlainMode) {
  for (const Route& route : kRoutes) {
    for (uint32_t mode : route.modes) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ": " << route.outputs);
      Engine engine(plain_info(GetParam(), 2));
      // With the decoder on, stereo would be steered to other outputs in the wider modes, and the
      // fixed gains could not be seen.
      mivo_vr_surround_decoder_enable_set(engine, 0);
      engine.set_mode(mode);
      expect_route(engine, route.input, route.outputs, mivo_vr_output_channel_count_get(mode));
    }
  }
}

TEST_P(Routing, CustomMatrixFollowsTheInputLayout) {
  // The first two outputs swap places, the third gets nothing, and gains outside 0..1 are clamped.
  const int32_t matrix[6][4] = {{0, 16384, 0, 0}, {99999, -5, 0, 0}, {8192, 8192, 0, 0},
                                {0, 0, 0, 4096},  {0, 0, 0, 8192},   {0, 0, 0, 16384}};
  Engine engine(plain_info(GetParam()));
  mivo_vr_surround_decoder_enable_set(engine, 0);
  // Each matrix row is an input in the order L, R, C, LFE, LS, RS and each column an output, with
  // 16384 for a gain of 1. The 99999 of R counts as 1 and its -5 as 0, while the 8192 of C puts .5
  // in both of the first two outputs.
  mivo_vr_output_mode_set(engine, MIVO_VR_MODE_5_1, 4, matrix[0]);
  expect_route(engine, kMono, ".707 M | .707 M", 4);
  expect_route(engine, kStereo, "1 R | 1 L", 4);
  // The LFE enters a custom matrix with its 10 dB of in-band gain.
  expect_route(engine, k51, "1 R .5 C | 1 L .5 C | | .79 LFE .5 LS 1 RS", 4);
  // Wider layouts use the same six rows, sharing them as in 5.1 output: LS and LB each enter the
  // LS row at .707, so its .5 becomes .353 for both. The LFE's 4096 is .25, and 10 dB more makes
  // it .79.
  expect_route(engine, k71, "1 R .5 C | 1 L .5 C | | .79 LFE .353 LS .353 LB .707 RS .707 RB", 4);
  expect_route(engine, k512, "1 R .5 C | 1 L .5 C | | .79 LFE .5 LS .353 LH 1 RS .707 RH", 4);
  expect_route(engine, k712,
               "1 R .5 C | 1 L .5 C | | .79 LFE .353 LS .353 LB .353 LH .707 RS .707 RB .707 RH", 4);

  // Two rows of ten outputs. The initialiser {8192} fills only the first column and leaves the
  // rest of R's row at zero.
  const int32_t widening[2][10] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 16384}, {8192}};
  mivo_vr_output_mode_set(engine, MIVO_VR_MODE_STEREO, 10, widening[0]);
  expect_route(engine, kStereo, ".5 R ||||||||| 1 L", 10);
}

TEST_P(Routing, DownmixLevelsComeFromTheCaller) {
  Engine engine(plain_info(GetParam()));
  const int32_t levels[] = {32767, 4096};
  // The call keeps a pointer, so the array has to outlive the run. The first level acts on the
  // centre and the second on the surrounds, where 4096 of 16384 gives .25. The centre is expected
  // at 1.412, or +3 dB.
  engine.call.downmix_levels = levels;
  expect_route(engine, k51, "1 L 1.412 C .25 LS | 1 R 1.412 C .25 RS", 2);
}

TEST_P(Routing, BassExtractionKeepsMonoCentredAndAddsNothing) {
  for (uint32_t mode : {0, 1, 3, 5}) {
    Engine engine(plain_info(GetParam()));
    mivo_vr_bass_extraction_enable_set(engine, 1);
    engine.set_mode(mode);
    // The mono tone lies near the top of the band, so extraction has no bass to find. In modes 3
    // and 5 the outputs after the first two must stay below .004, about -48 dB.
    expect_route(engine, kMono, mode == 0 ? "1 M" : ".707 M | .707 M",
                 mivo_vr_output_channel_count_get(mode));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, Routing, testing::Values(48000, 96000), testing::PrintToStringParamName());

TEST(Lfe, CarriesOnlyBass) {
  Engine engine(plain_info(96000));
  engine.set_mode(MIVO_VR_MODE_5_1);
  const Signal noise = white_noise(-30, engine.frames(0.2));
  const Audio output = engine.run(only_in(3, 6, noise));
  // Both measurements cover the same band up to half the rate, so the drop of 60 dB is relative to
  // the noise's own share there.
  EXPECT_LT(band_db(output[3], 2000, 48000, 96000), band_db(noise, 2000, 48000, 96000) - 60);
}

}  // namespace
}  // namespace test
