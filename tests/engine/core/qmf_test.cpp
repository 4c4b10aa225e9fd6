/*
 * Checks the filterbank against direct sums worked out in double precision. A Set joins a
 * prototype and its twiddles with the block functions that fit them, and can unroll the prototype
 * into plain filter taps. A Bank holds the analysis and synthesis state for one Set and turns
 * samples into interleaved complex bands and back. Some tests measure the prototypes alone, some
 * the round trip, and the others compare single bands, output samples or function variants with a
 * formula or with each other. State persists within a Bank, so a test that needs a clean start
 * makes a new one or resets a channel.
 */
#include "engine/core/filterbank/qmf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/dirty_block.h"
#include "tests/support/signals.h"

namespace mivo {
namespace {

using test::Signal;
using Value = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr Value kJ{0, 1};

struct Set {
  bool symmetric;
  uint32_t bands;
  const float* prototype;
  const float* twiddles;

  QmfAnalysis* analysis() const { return symmetric ? qmf_analysis_block_initial : qmf_analysis_block; }
  QmfSynthesis* synthesis() const { return symmetric ? qmf_synthesis_block_initial : qmf_synthesis_block; }

  // The table holds groups of four neighbouring positions, each group with its ten frames in a
  // row, 40 values in all. Frame 3 at position 6 is therefore 1 * 40 + 3 * 4 + 2 = 54. Frames run
  // from 0 to 9 and positions stay below the number of bands.
  float weight(uint32_t frame, uint32_t position) const {
    return prototype[position / 4 * 40 + frame * 4 + position % 4];
  }
  // The impulse response of the prototype, lag 0 being the newest sample. The table stores the
  // newest frame last, and the low delay sets also store each frame's positions backwards: for 64
  // bands, lag 70 is frame 9 - 1 = 8 at position 63 - 6 = 57.
  Signal taps() const {
    Signal by_lag(10 * bands);
    for (uint32_t lag = 0; lag < by_lag.size(); ++lag)
      by_lag[lag] = weight(9 - lag / bands, symmetric ? lag % bands : bands - 1 - lag % bands);
    return by_lag;
  }
};

const Set kSymmetric = {true, 64, qmf_prototype_symmetric_64.data(), qmf_twiddles_symmetric_64.data()};
const Set kLowDelay = {false, 64, qmf_prototype_low_delay_64.data(), qmf_twiddles_low_delay_64.data()};
// The stated shapes below pick the 128 and 256 band sets by index, so the order matters.
const Set kSets[] = {
    kSymmetric,
    kLowDelay,
    {false, 128, qmf_prototype_low_delay_128.data(), qmf_twiddles_low_delay_128.data()},
    {false, 256, qmf_prototype_low_delay_256.data(), qmf_twiddles_low_delay_256.data()},
};

// The [slot][channel] table of a single channel whose slots lie one after the other.
template <typename Float>
struct SlotTable {
  SlotTable(Float* data, size_t size, size_t slot_size) {
    for (size_t at = 0; at < size; at += slot_size) slots.push_back(data + at);
    // The rows point into the slots vector itself. It must be complete before the first address is
    // taken, since growing could move it, and the loop variable has to be a reference. A copied
    // table would still point into the original.
    for (Float*& slot : slots) rows.push_back(&slot);
  }
  std::vector<Float*> slots;
  std::vector<Float* const*> rows;
};

// Both directions for two channels. Bands are interleaved complex values, slot after slot.
struct Bank {
  explicit Bank(const Set& tables) : set(tables) {}

  // A slot of n samples becomes n complex bands, hence twice as many floats. The number of slots
  // must be a multiple of slots_per_call, or the last call would read and write past the end.
  // Filter history carries over from earlier calls on the same channel.
  Signal analyse(const Signal& input, uint32_t slots_per_call = 4, uint32_t channel = 0) {
    Signal bands(2 * input.size());
    const SlotTable out(bands.data(), bands.size(), 2 * n);
    for (size_t slot = 0; slot < out.slots.size(); slot += slots_per_call) {
      set.analysis()(analysis, set.prototype, set.twiddles, analysis_scratch.get(), channel, slots_per_call,
                     n, &out.slots[slot], &input[slot * n]);
    }
    return bands;
  }

  // Takes the function as an argument so that the variants share this path. It hands over all
  // slots in one call, for a single channel.
  Signal synthesise(const Signal& bands, QmfSynthesis* function) {
    Signal output(bands.size() / 2);
    const SlotTable out(output.data(), output.size(), n);
    const SlotTable in(bands.data(), bands.size(), 2 * n);
    function(synthesis, set.prototype, set.twiddles, synthesis_scratch.get(), 1,
             static_cast<uint32_t>(in.rows.size()), n, out.rows.data(), in.rows.data());
    return output;
  }

  Set set;
  // These members depend on their order: n reads set, the memory sizes read n, and the two state
  // pointers at the end lie in that memory.
  uint32_t n = set.bands;
  test::DirtyBlock analysis_memory{qmf_analysis_size(2, 4, n)};
  test::DirtyBlock analysis_scratch{qmf_analysis_scratch_size(2, 4, n)};
  test::DirtyBlock synthesis_memory{qmf_synthesis_size(2, 4, n)};
  test::DirtyBlock synthesis_scratch{qmf_synthesis_scratch_size(2, 4, n)};
  qmf_analysis_state_s* analysis = qmf_analysis_init(2, 4, n, analysis_memory.get());
  qmf_synthesis_state_s* synthesis = qmf_synthesis_init(2, 4, n, synthesis_memory.get());
};

// The index counts complex values: index 3 is floats 6 and 7.
Value value_at(const Signal& interleaved, size_t index) {
  return {interleaved[2 * index], interleaved[2 * index + 1]};
}

TEST(Qmf, ReconstructsAtUnitGain) {
  for (const Set& set : kSets) {
    SCOPED_TRACE(set.bands);
    Bank bank(set);
    // 255 slots make 51 analysis calls of 5, and a single synthesis call.
    const Signal input = test::white_noise(-26, 255 * set.bands);
    const Signal output = bank.synthesise(bank.analyse(input, 5), set.synthesis());
    // The symmetric round trip takes 9 * 64 + 1 = 577 samples, the low delay one four slots, 256
    // samples for 64 bands.
    const test::Match match = test::match(output, input, set.symmetric ? 577 : 4 * set.bands);
    EXPECT_NEAR(match.gain, 1, 1e-4);
    EXPECT_LT(match.error_db, set.symmetric ? -77 : -70);
  }
}

TEST(Qmf, PrototypesHaveTheirResponse) {
  for (const Set& set : kSets) {
    SCOPED_TRACE(set.bands);
    constexpr size_t kPerBand = 64;
    // The transform is long enough to put 64 bins in each band width, so bin 32 is the edge of the
    // lowest band, at half a width, and bin 64 * bands is half the sample rate.
    const auto spectrum = test::spectrum(set.taps(), 2 * kPerBand * set.bands);
    const auto db_at = [&](size_t k) { return test::db_from_amplitude(std::abs(spectrum[k] / spectrum[0])); };
    EXPECT_NEAR(db_at(kPerBand / 2), set.symmetric ? -3 : -2, 0.05);
    EXPECT_NEAR(db_at(kPerBand), set.symmetric ? -34 : -26.5, 0.1);
    EXPECT_LT(db_at(kPerBand * 5 / 4), -48.9);
    EXPECT_LT(db_at(kPerBand * 3 / 2), set.symmetric ? -61 : -64.9);
    double stopband = -400;
    // The symmetric stopband starts at 1.25 band widths, the low delay one at 2.
    for (size_t k = set.symmetric ? kPerBand * 5 / 4 : 2 * kPerBand; k <= kPerBand * set.bands; ++k)
      stopband = std::max(stopband, db_at(k));
    EXPECT_LT(stopband, set.symmetric ? -61 : -59.5);
  }
}

// A figure as the filters' design gives it: it holds to half a unit in its last digit.
struct Stated {
  // Kept as text because the number of digits sets the tolerance: -2.0 would allow 0.05, but -2
  // would allow 0.5.
  const char* text;

  double value() const { return std::strtod(text, nullptr); }
  // Counts the digits after the point: 0.860848 has six, which gives 0.0000005, and 64 has none,
  // which gives 0.5.
  double within() const {
    const std::string_view digits(text);
    const size_t point = digits.find('.');
    return 0.5 * std::pow(10.0, point == digits.npos ? 0.0 : -static_cast<double>(digits.size() - point - 1));
  }
};

void expect_stated(double measured, Stated stated, const char* what) {
  EXPECT_LE(std::abs(measured - stated.value()), stated.within())
      << what << " is " << std::setprecision(10) << measured << ", not " << stated.text;
}

using StatedSamples = std::vector<std::pair<uint32_t, Stated>>;  // by lag

struct StatedShape {
  Set set;
  StatedSamples samples;
  uint32_t peak_lag;
  Stated peak, sum, sum_of_squares;
  // dB relative to 0 Hz, by frequency in band widths (pi / N); the stopband's bound from its edge on.
  std::vector<std::pair<double, Stated>> response;
  double stop_from, stop_db;
};

// Samples at lags 0, 32, 64 and so on, and the rest.
StatedSamples every_half_slot(std::initializer_list<const char*> values, StatedSamples rest) {
  // The lag comes from the element's place in the list, so the loop must bind a reference; the
  // address of a copy would say nothing. The fourth value belongs to lag 3 * 32 = 96.
  for (const char* const& value : values) rest.emplace_back(32 * (&value - values.begin()), Stated{value});
  return rest;
}

TEST(Qmf, PrototypesHoldTheirStatedShape) {
  const std::vector<std::pair<double, Stated>> low_delay_response = {
      {0.5, {"-2.0"}}, {1, {"-26.5"}}, {1.25, {"-49"}}, {1.5, {"-65"}}};
  const StatedShape shapes[] = {
      {.set = kSymmetric,
       .samples = every_half_slot({"0", "0.00167889", "0.00317646", "0.00237285", "-0.0141203", "-0.0534132",
                                   "-0.066469", "0.0533608", "0.353331", "0.703058", "0.860848"},
                                  {{1, {"0.000199032"}}, {2, {"0.000249476"}}, {3, {"0.000302177"}}}),
       .peak_lag = 320,
       .peak = {"0.860848"},
       .sum = {"90.4679"},
       .sum_of_squares = {"64"},
       .response = {{0.5, {"-3.0"}}, {1, {"-34"}}},
       .stop_from = 1.25,
       .stop_db = -61},
      {.set = kLowDelay,
       .samples =
           every_half_slot({"-0.000794926", "-0.0206706",  "0.00221032",  "0.19599",      "0.5746",
                            "0.896834",     "0.876126",    "0.503358",    "0.0735579",    "-0.139019",
                            "-0.121076",    "-0.0353754",  "0.00690305",  "0.00909273",   "0.00668614",
                            "0.00476472",   "0.000725087", "-0.00201492", "-0.000724045", "-0.000361755"},
                           {{639, {"0.000093863"}}}),
       .peak_lag = 174,
       .peak = {"0.939412"},
       .sum = {"90.5965"},
       .sum_of_squares = {"71.5175"},
       .response = low_delay_response,
       .stop_from = 2,
       .stop_db = -59.5},
      {kSets[2], {}, 349, {"0.939452"}, {"181.194"}, {"143.036"}, low_delay_response, 2, -59.5},
      {kSets[3], {}, 699, {"0.93946"}, {"362.387"}, {"286.071"}, low_delay_response, 2, -59.5},
  };
  for (const StatedShape& shape : shapes) {
    SCOPED_TRACE(shape.set.bands);
    const Signal taps = shape.set.taps();
    for (const auto& [lag, value] : shape.samples) expect_stated(taps[lag], value, "a sample");
    if (shape.set.symmetric) {
      EXPECT_EQ(taps[0], 0);
      // Lag 0 has no partner and is zero; the other 639 taps mirror around lag 320, where the peak
      // lies.
      for (size_t lag = 1; lag < taps.size(); ++lag) ASSERT_EQ(taps[lag], taps[taps.size() - lag]) << lag;
    }

    const auto peak = std::max_element(taps.begin(), taps.end());
    EXPECT_EQ(static_cast<uint32_t>(peak - taps.begin()), shape.peak_lag);
    expect_stated(*peak, shape.peak, "the peak");
    double sum = 0, sum_of_squares = 0;
    // Widened to double before squaring, so that float rounding does not use up the tight
    // tolerances.
    for (const double tap : taps) {
      sum += tap;
      sum_of_squares += tap * tap;
    }
    expect_stated(sum, shape.sum, "the sum");
    expect_stated(sum_of_squares, shape.sum_of_squares, "the sum of squares");

    // With 128 bins to a band width, the stated 0.5, 1, 1.25 and 1.5 fall on whole bins, so the
    // truncation in bin_at loses nothing.
    constexpr size_t kPerBand = 128;
    const auto spectrum = test::spectrum(taps, 2 * kPerBand * shape.set.bands);
    const auto db_at = [&](size_t bin) {
      return test::db_from_amplitude(std::abs(spectrum[bin] / spectrum[0]));
    };
    const auto bin_at = [](double band_widths) { return static_cast<size_t>(band_widths * kPerBand); };
    for (const auto& [band_widths, level] : shape.response)
      expect_stated(db_at(bin_at(band_widths)), level, "a level");
    double stopband = -400;
    for (size_t bin = bin_at(shape.stop_from); bin <= kPerBand * shape.set.bands; ++bin)
      stopband = std::max(stopband, db_at(bin));
    EXPECT_LE(stopband, shape.stop_db);
  }
}

TEST(Qmf, EachBandIsTheModulatedPrototypesOutput) {
  for (const Set& set : {kSymmetric, kLowDelay}) {
    // The prototype spans ten slots, so the last of twelve has a full history of real input.
    const uint32_t n = set.bands, slots = 12;
    const Signal input = test::white_noise(-10, slots * n), taps = set.taps();
    const Signal bands = Bank(set).analyse(input);
    for (uint32_t k = 0; k < n; ++k) {
      Value sum;
      for (uint32_t lag = 0; lag < taps.size(); ++lag) {
        // Band k is centred on k + 0.5 band widths. The low delay sets count the phase from lag 1
        // instead of 0.
        const double phase = kPi * (k + 0.5) * (lag + (set.symmetric ? 0 : 1)) / n;
        // Lag 0 meets the newest sample, the last one of the input.
        sum += double{taps[lag] * input[slots * n - 1 - lag]} * std::polar(0.5 / n, phase);
      }
      const double parity = k % 2 == 0 ? 1 : -1;
      // The symmetric bands come out negated. The low delay ones are turned a quarter with a small
      // extra angle, in opposite directions for even and odd bands: k = 0 gets -j * exp(-j * pi /
      // 4n), k = 1 gets j * exp(j * pi / 4n).
      sum *= set.symmetric ? -1 : -parity * kJ * std::polar(1.0, -parity * kPi / (4 * n));
      EXPECT_LT(std::abs(value_at(bands, (slots - 1) * n + k) - sum), 1e-6) << k;
    }
  }
}

TEST(Qmf, BandsDependOnTheChannelsOwnSamplesAlone) {
  for (const Set& set : {kSymmetric, kLowDelay}) {
    const Signal input = test::white_noise(-10, 24 * set.bands), other = test::white_noise(0, 7 * 64, 2);
    const Signal expected = Bank(set).analyse(input);
    Bank bank(set);
    bank.analyse(other, 1, 1);
    // Channel 1 must forget its own audio here, and channel 0 is then filled again to show that it
    // does not leak into channel 1.
    qmf_analysis_channel_reset(bank.analysis, set.bands, 1);
    bank.analyse(other, 1, 0);
    // The reference came from channel 0 in calls of four slots, so exact equality also rules out
    // an effect of the channel's index or of the call length.
    EXPECT_EQ(bank.analyse(input, 1, 1), expected);

    const Signal output = bank.synthesise(expected, set.synthesis());
    // Without the reset, the tail of the first synthesis would overlap the start of the second.
    qmf_synthesis_channel_reset(bank.synthesis, set.bands, 0);
    EXPECT_EQ(bank.synthesise(expected, set.synthesis()), output);
  }
}

TEST(Qmf, AnalysisVariantsAgreeWithTheBlockFunctions) {
  for (const Set& set : {kSymmetric, kLowDelay}) {
    const uint32_t n = set.bands, slots = 12;
    const Signal input = test::white_noise(-10, slots * n), expected = Bank(set).analyse(input);
    Signal bands(expected.size());
    const SlotTable in(input.data(), input.size(), n);
    const SlotTable out(bands.data(), bands.size(), 2 * n);

    Bank multi(set);
    (set.symmetric ? qmf_analysis_block_initial_multi : qmf_analysis_block_multi)(
        multi.analysis, set.prototype, set.twiddles, multi.analysis_scratch.get(), 1, slots, n,
        out.rows.data(), in.rows.data());
    EXPECT_EQ(bands, expected);

    // Band 0 is the mean of the fold.
    Bank folding(set);
    Signal z(2 * n);
    // Each fold overwrites z while the history advances, so z ends up holding the last slot, the
    // one compared below.
    for (const float* slot : in.slots) {
      (set.symmetric ? qmf_analysis_fold_initial : qmf_analysis_fold)(folding.analysis, set.prototype,
                                                                      set.twiddles, 0, n, z.data(), slot);
    }
    Value mean;
    for (uint32_t i = 0; i < n; ++i) mean += value_at(z, i) / static_cast<double>(n);
    // The symmetric fold needs a conjugate and a quarter turn to give the band.
    const Value band0 = set.symmetric ? -kJ * std::conj(mean) : mean;
    EXPECT_LT(std::abs(band0 - value_at(expected, (slots - 1) * n)), 1e-6);

    if (!set.symmetric) continue;
    Bank rotating(set);
    const Signal rotation = test::white_noise(0, n, 3);
    qmf_analysis_block_rotated(rotating.analysis, set.prototype, set.twiddles, rotation.data(),
                               rotating.analysis_scratch.get(), 1, slots, n, out.rows.data(), in.rows.data());
    for (uint32_t i = 0; i < slots * n; ++i) {
      // Bands at equal distance from both ends share a factor: with 64 bands, 0 and 63 use the
      // first, 31 and 32 the last.
      const Value factor = value_at(rotation, std::min(i % n, n - 1 - i % n));
      // The rotated output is the plain one times the negated factor, so the sum should vanish.
      ASSERT_LT(std::abs(value_at(bands, i) + factor * value_at(expected, i)), 1e-6) << i;
    }
  }
}

// The response to one slot, against the sum of the bands' carriers under the prototype.
TEST(Qmf, SynthesisVariantsSpreadASlotOverTen) {
  struct Case {
    QmfSynthesis* function;
    Value turn;
    const char* signs;  // per lag
    // Whether even lags take the imaginary part of the sum, whether the prototype is read from its
    // other end, and whether positions run backwards with the conjugate moved from even to odd
    // bands.
    bool imaginary_first, backwards, mirrored;
  };
  const Case cases[] = {
      {qmf_synthesis_block, 1, "++--++--++", false, false, false},
      {qmf_synthesis_block_rot90, kJ, "++--++--++", false, false, false},
      {qmf_synthesis_block_rot180, -1, "++--++--++", false, false, false},
      {qmf_synthesis_block_rot270, -kJ, "++--++--++", false, false, false},
      {qmf_synthesis_block_reversed, 1, "-++--++--+", true, true, false},
      {qmf_synthesis_block_conj_reversed, kJ, "+--++--++-", false, true, true},
  };
  const uint32_t n = kLowDelay.bands;
  Signal bands = test::white_noise(-30, 2 * n);
  // Nine empty slots follow the noise, so the ten output slots show the whole response to the
  // first.
  bands.resize(10 * 2 * n);
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Signal output = Bank(kLowDelay).synthesise(bands, c.function);
    for (uint32_t position = 0; position < n; ++position) {
      Value sum;
      for (uint32_t k = 0; k < n; ++k) {
        const Value band = (k % 2 == 0) != c.mirrored ? std::conj(value_at(bands, k)) : value_at(bands, k);
        // Even bands fill the bins from the bottom and odd ones from the top: with 64 bands, k =
        // 0, 1, 2, 3 go to bins 0, 63, 1, 62.
        const uint32_t bin = k % 2 == 0 ? k / 2 : n - 1 - k / 2;
        sum += c.turn * band * std::polar(1.0, -kPi * (2.0 * position * bin + (2 * position + 1) / 4.0) / n);
      }
      for (uint32_t lag = 0; lag < 10; ++lag) {
        const double weight =
            c.backwards ? kLowDelay.weight(lag, position) : kLowDelay.weight(9 - lag, n - 1 - position);
        // Real and imaginary parts alternate from slot to slot, so one sum per position serves all
        // ten lags.
        const double part = (lag % 2 == 0) == c.imaginary_first ? sum.imag() : sum.real();
        ASSERT_NEAR(output[lag * n + (c.mirrored ? n - 1 - position : position)],
                    (c.signs[lag] == '+' ? 2 : -2) * weight * part, 1e-5);
      }
    }
  }
}

}  // namespace
}  // namespace mivo
