/*
 * Drives the output stage and the speaker chain by themselves, without the engine in front. Rig
 * turns audio into the band frames they expect: it analyses one block at a time, hands the frame
 * to a callback and gathers the samples the callback leaves in `output`. Stage and Speakers each
 * own the memory of one such process and supply that callback. Filter state and ring position
 * carry over from one run of a rig to the next, so a test that needs a fresh start builds a new
 * rig.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/base/band_tables.h"
#include "engine/core/base/level_math.h"
#include "engine/core/filterbank/hybrid.h"
#include "engine/core/output/output_stage.h"
#include "engine/core/output/speaker_output.h"
#include "tests/support/engine_rig.h"

namespace mivo {
namespace {

using test::Audio;
using test::Signal;

// What the stages before the output take off a signal.
const double kHeadroom = test::amplitude_from_db(-14) / 8;

// Turns audio into the frames that the end of the chain receives, and collects what it makes of them.
class Rig {
 public:
  explicit Rig(uint32_t sample_rate) : rate_(sample_rate) {
    Carver carver(buffers_.get());
    carve(carver);
  }

  uint32_t block() const { return test::block_length(rate_); }
  const filterbank_params_s* filterbank() const { return &filterbank_; }

  // Channels of zeros are marked as silent.
  Audio run(const Audio& input, const std::function<void()>& process) {
    const auto channels = static_cast<uint32_t>(input.size());
    uint32_t silent_mask = 0;
    for (uint32_t c = 0; c < channels; ++c) silent_mask |= test::peak(input[c]) == 0 ? channel_bit(c) : 0;

    Audio result(channels);
    // Only whole blocks are played; samples left over at the end are dropped.
    for (size_t start = 0; start + block() <= input[0].size(); start += block(), first_slot_ += kSlots) {
      // The frame is rebuilt for each block, so nothing a callback changes in it lasts. It holds
      // main_ by value but upper_ by pointer, which is why the channel count goes to frame.main
      // for the one and to upper_ itself for the other.
      frame = {silent_mask, 0, main_, bands_ > kBaseQmfBands ? &upper_ : nullptr};
      frame.main.channels = upper_.channels = channels;
      frame.main.bins = kBins;
      upper_.bins = bands_ - kBaseQmfBands;
      for (uint32_t c = 0; c < channels; ++c) analyse(c, &input[c][start]);
      process();
      for (uint32_t c = 0; c < output.rows; ++c)
        result.at(c).insert(result[c].end(), output.data[c], output.data[c] + output.columns);
    }
    return result;
  }

  mivo_vr_band_frame_s frame;
  mivo_vr_float_matrix_s output, levels, gains;

 private:
  static constexpr uint32_t kChannels = kMaxOutputChannels, kRing = kSlots + kHybridLowDelayDelay;

  static filterbank_tables_s tables(uint32_t bands) {
    if (bands == 64) return {qmf_prototype_low_delay_64.data(), qmf_twiddles_low_delay_64.data(), nullptr};
    if (bands == 128) return {qmf_prototype_low_delay_128.data(), qmf_twiddles_low_delay_128.data(), nullptr};
    return {qmf_prototype_low_delay_256.data(), qmf_twiddles_low_delay_256.data(), nullptr};
  }

  void carve(Carver& carver) {
    main_ = band_buffer_carve(carver, kChannels, kSlots, block_bin_stride(block()));
    upper_ = band_buffer_carve(carver, kChannels, kSlots, bands_);
    output = float_matrix_carve(carver, kChannels, block());
    levels = float_matrix_carve(carver, kChannels, kMaxBands);
    gains = float_matrix_carve(carver, kChannels, kMaxBands);
    qmf_ = qmf_analysis_init(kChannels, kSlots, bands_,
                             carver.take_bytes(qmf_analysis_size(kChannels, kSlots, bands_)));
    hybrid_ = hybrid_init(carver.take_bytes(hybrid_size(kChannels, kHybridLowDelayTaps)), kChannels,
                          kHybridLowDelayTaps);
    // Comes last, because it takes whatever the other buffers have left.
    scratch_ = carver.rest();
  }

  void analyse(uint32_t channel, const float* samples) {
    const auto ring = [&](size_t slot) { return &ring_[(channel * kRing + slot % kRing) * 2 * bands_]; };
    float* slots[kSlots];
    // New slots are written kHybridLowDelayDelay slots ahead of those read as `delayed` for the
    // same s. The ring holds one block plus this delay, just enough that the writes do not reach
    // the slots still to be read.
    for (uint32_t s = 0; s < kSlots; ++s) slots[s] = ring(first_slot_ + s + kHybridLowDelayDelay);
    qmf_analysis_block(qmf_, filterbank_.prototype, filterbank_.twiddles, scratch_, channel, kSlots, bands_,
                       slots, samples);
    for (uint32_t s = 0; s < kSlots; ++s) {
      // Scaled in place while the slot is new; when it is read again as `delayed`, the headroom is
      // already taken off.
      vec_scale(slots[s], 2 * bands_, static_cast<float>(kHeadroom));
      const float* delayed = ring(first_slot_ + s);
      float* bins = main_.data[channel][s];
      hybrid_analysis(hybrid_, &hybrid_config_low_delay, channel, bins, slots[s]);
      // The lowest bands pass through the hybrid filters, and the bands copied directly come from
      // older slots to stay in step with them. Pointers count floats and cvec_copy complex values,
      // hence the factor 2.
      cvec_copy(bins + 2 * kSplitBins, delayed + 2 * kSplitQmfBands, kBins - kSplitBins);
      cvec_copy(upper_.data[channel][s], delayed + 2 * kBaseQmfBands, upper_.bins);
    }
  }

  uint32_t rate_;
  // Initialisers run in the order of declaration: rate_ gives the block, the block gives bands_,
  // and bands_ the filterbank and the size of the ring. Moving one ahead of its source would have
  // it read a value not yet set.
  uint32_t bands_ = block_qmf_bands(block());
  filterbank_params_s filterbank_ = filterbank_params_low_delay(tables(bands_));
  test::DirtyBlock buffers_{1 << 19};
  Signal ring_ = Signal(kChannels * kRing * 2 * bands_);
  size_t first_slot_ = 0;
  mivo_vr_band_buffer_s main_, upper_;
  qmf_analysis_state_s* qmf_;
  hybrid_state_s* hybrid_;
  void* scratch_;
};

struct Stage : Rig {
  explicit Stage(uint32_t rate) : Rig(rate), stage(output_stage_init(memory.get(), rate, block())) {}

  Audio play(const Audio& input, double gain_db = 0) {
    return run(input, [&] {
      output_stage_process(stage, filterbank(), &frame, &output, scratch.get(), level_from_db(gain_db));
    });
  }
  double limiter_db() const { return 130.0 * output_stage_limiter_level_get(stage); }

  // Declared ahead of `stage`, which is built inside this memory.
  test::DirtyBlock memory{output_stage_size(block())}, scratch{output_stage_scratch_size(block())};
  output_stage_s* stage;
};

double gain_db(const Signal& output, const Signal& input, uint32_t block) {
  // Expects a delay of two blocks. The error check fails the test if more than a scaled copy of
  // the input comes out, so the gain returned describes the whole output.
  const test::Match match = test::match(output, input, 2 * block);
  EXPECT_LT(match.error_db, -69);
  return test::db_from_amplitude(match.gain);
}

TEST(OutputStage, RestoresTheInputTwoBlocksLateAndLimitsIt) {
  for (const uint32_t rate : test::kRates) {
    SCOPED_TRACE(rate);
    Stage rig(rate);
    const Audio input = test::uncorrelated_noise(2, -26, 24 * rig.block());
    EXPECT_NEAR(gain_db(rig.play(input)[1], input[1], rig.block()), 0, 0.005);
    EXPECT_NEAR(rig.limiter_db(), 0, 1e-4);
    EXPECT_NEAR(gain_db(Stage(rate).play(input, -9)[0], input[0], rig.block()), -9, 0.01);

    // Noise at 24 dB drives the limiter hard. The peak must stay under 0.99988 but above 0.99, so
    // cutting too much fails as well.
    const double peak = test::peak(rig.play(test::uncorrelated_noise(2, 24, 24 * rig.block())));
    EXPECT_LT(peak, 0.99988);
    EXPECT_GT(peak, 0.99);
  }
}

TEST(OutputStage, ReportsTheLimitersGainAndStartsAfreshInANewLayout) {
  Stage rig(48000);
  // A sine at 9 dB peaks 3 dB higher, at 12, so the limiter has to take off 12 dB.
  rig.play(test::only_in(1, 2, test::sine(997, 9, 40 * 256, 48000)));
  EXPECT_NEAR(rig.limiter_db(), -12, 0.1);

  const Audio silence(10, Signal(256));
  const Audio output = rig.run(silence, [&] {
    // The ring still holds the end of the tone, which the analysis puts into the bins although the
    // channel is marked silent. With the bins cleared, any sound would have to come from the
    // stage's own memory.
    for (uint32_t channel = 0; channel < 10; ++channel) channel_zero(rig.frame.main, channel);
    output_stage_process(rig.stage, rig.filterbank(), &rig.frame, &rig.output, rig.scratch.get(), 0);
  });
  EXPECT_EQ(output, silence);
  EXPECT_NEAR(rig.limiter_db(), 0, 1e-4);
}

PerBand<float> flat(double db) {
  PerBand<float> curve;
  curve.fill(level_from_db(db));
  return curve;
}

// At 48 kHz and its multiples.
struct Speakers : Rig {
  explicit Speakers(uint32_t sample_rate)
      : Rig(sample_rate),
        rate{sample_rate,         48000, block(), kMaxBands, kBandEnds[2].data(), kLevelPerAmplitudeOctave,
             &kRegulatorTables[2]} {}

  Audio play(const Audio& input, double gain_db = 0, double headroom_db = 0) {
    return run(input, [&] {
      // Reset for each block, so after a run they show the last block alone.
      display_levels = {};
      display_gains = {};
      speaker_chain_process(speaker, &inputs, rate, filterbank(), &frame, &levels, &gains, &output,
                            {display_levels.data(), display_gains.data()}, {}, scratch.get(),
                            level_from_db(gain_db), level_from_db(headroom_db));
    });
  }

  speaker_chain_rate_s rate;
  speaker_chain_inputs_s inputs{};
  PerBand<float> display_levels{};
  PerBand<int32_t> display_gains{};
  test::DirtyBlock memory{speaker_output_size(block())}, scratch{speaker_output_scratch_size(block())};
  speaker_output_s* speaker = speaker_output_init(memory.get(), rate);
};

TEST(SpeakerChain, GainsAddUpPerChannelAndTheMeterSeesTheToneControlsOnly) {
  const PerBand<float> equalizer = flat(6.5), bass = flat(3.25), cut = flat(-5), boost = flat(2);
  // One curve per channel, null for none. On channel 1 the gains add up to -4 + 6 = 2 dB, then 6.5
  // + 3.25 = 9.75 and -5, which makes 6.75.
  const float* const optimizer[] = {nullptr, cut.data(), boost.data()};
  for (const uint32_t rate : {48000u, 96000u, 192000u}) {
    SCOPED_TRACE(rate);
    Speakers plain(rate), shaped(rate);
    shaped.inputs.graphic_equalizer_gains = equalizer.data();
    shaped.inputs.bass_enhancer_gains = bass.data();
    shaped.inputs.optimizer_gains = optimizer;
    Audio input = test::uncorrelated_noise(3, -36, 16 * plain.block());
    input[0].assign(input[0].size(), 0);

    EXPECT_NEAR(gain_db(plain.play(input, -4, 6)[1], input[1], plain.block()), 2, 0.01);
    const Audio output = shaped.play(input, -4, 6);
    EXPECT_EQ(test::peak(output[0]), 0);
    EXPECT_NEAR(gain_db(output[1], input[1], plain.block()), 2 + 9.75 - 5, 0.01);
    EXPECT_NEAR(gain_db(output[2], input[2], plain.block()), 2 + 9.75 + 2, 0.01);
    EXPECT_NEAR(130 * (shaped.display_levels[15] - plain.display_levels[15]), 9.75, 0.01);
    // 104 is 6.5 * 16 and 26 is 3.25 * 8; the optimizer's curves do not enter.
    EXPECT_EQ(shaped.display_gains[15], 104 + 26);

    shaped.play(Audio(3, Signal(plain.block())));
    EXPECT_EQ(shaped.display_gains[15], 104 + 26) << "with every channel silent";
  }
}

TEST(SpeakerChain, ABandOverTheCeilingIsCutInEveryChannelAndAlone) {
  constexpr uint32_t kRate = 96000;
  constexpr size_t kFrames = 32 * 512;
  const PerBand<float> equalizer = flat(20);
  // One loud tone in the last band; beside it quiet ones in that band, above it and far below it.
  Audio input = {test::sine(18190, -12, kFrames, kRate), Signal(kFrames)};
  for (const double hz : {1300, 18190, 30190}) {
    const Signal tone = test::sine(hz, -50, kFrames, kRate);
    std::ranges::transform(input[1], tone, input[1].begin(), std::plus());
  }

  // The loud tone would peak 11 dB over full scale, plus the output gain; the ceiling is at 3 dB.
  for (const double output_gain_db : {0, -3}) {
    Speakers rig(kRate);
    rig.inputs.graphic_equalizer_gains = equalizer.data();
    const Audio output = rig.play(input, output_gain_db);
    const auto level = [&](double hz) { return test::tone_db(test::settled(output[1]), hz, kRate); };
    // The three tones went in equally loud, so their differences show the cut. It is 11 - 3 = 8
    // dB, and 5 with an output gain of -3, though this channel is itself far below the ceiling.
    EXPECT_NEAR(level(1300) - level(18190), 8 + output_gain_db, 0.1);
    // The tone above the last band is cut as much as the one within it.
    EXPECT_NEAR(level(30190), level(18190), 0.05);
  }
}

}  // namespace
}  // namespace mivo
