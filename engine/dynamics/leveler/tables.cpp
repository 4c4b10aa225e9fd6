/*
 * Builds, at compile time, one set of smoothing and timing constants for each base rate. The keeps
 * and paces are written for a block at 48 kHz and carried to the other rates by `BlockTime`, while
 * ear weights and block counts are listed by hand for each rate. `tables_for` gathers both kinds
 * into the struct that the leveler's stages read, so a change of base rate comes down to a change
 * of index.
 */
#include "engine/dynamics/leveler/tables.h"

#include "engine/core/base/band_tables.h"
#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

constexpr PerBaseRate<BandRow> kEarWeights = {{
    {-0.138642535f,   -0.103173077f,  -0.0527884625f, -0.025059171f,  -0.0120192328f,
     -0.00251479284f, 0.00259615155f, 0.00923076924f, 0.0142857153f,  0.0232692268f,
     0.036923077f,    0.0465088747f,  0.0454524867f,  0.0373076908f,  0.0204437859f,
     0.00242081215f,  -0.0149999997f, -0.03673077f,   -0.0740384758f, 0},
    {-0.138642535f,   -0.0772003829f,   -0.0446875021f, -0.0270180739f, -0.0124924891f,
     -0.00342894695f, -0.000336715428f, 0.00510441512f, 0.0107235583f,  0.0181404538f,
     0.0318605714f,   0.0456656814f,    0.0454995036f,  0.0355634019f,  0.021408787f,
     0.00436810451f,  -0.0145943537f,   -0.0356538482f, -0.0692788512f, -0.167978719f},
    {-0.13864253f,   -0.07167583f,  -0.040000003f, -0.023071267f, -0.0098557705f,
     -0.0019513573f, 0.0015144217f, 0.0074999994f, 0.012912088f,  0.021586537f,
     0.036923077f,   0.047396451f,  0.044660632f,  0.035144228f,  0.019519227f,
     0.0037217191f,  -0.015f,       -0.038076926f, -0.070576929f, -0.19962499f},
}};

constexpr PerBaseRate<uint32_t> kOnsetPause = {32, 44, 47};      // 250 ms
// A block lasts longer at a lower rate, so the counts differ while the time stays the same: 250
// blocks of 8 ms or 375 of 5.33 ms both make 2 s.
constexpr PerBaseRate<uint32_t> kRiseHold = {250, 344, 375};     // 2 s
constexpr PerBaseRate<uint32_t> kSilenceHold = {625, 860, 940};  // 5 s

// Every keep and pace in this file is that of a block at 48 kHz.
constexpr BandRow kIeqBoostKeep =
    row_held_from({0.997671068f, 0.997524977f, 0.997361481f, 0.997211397f, 0.997003138f, 0.996746123f,
                   0.996504247f, 0.996271789f, 0.995933712f, 0.995491803f, 0.994827509f, 0.993905067f,
                   0.992905259f, 0.991491556f, 0.989442647f, 0.987484813f});
// Unlike the other rows here, this one grows with the band, from 0.677 to 0.930, so the upper
// bands follow a rise more slowly.
constexpr BandRow kIeqRiseKeep =
    row_held_from({0.676549256f, 0.6923576f, 0.708329082f, 0.721618712f, 0.738190234f, 0.756127477f,
                   0.770922422f, 0.78355056f, 0.799633861f, 0.817389429f, 0.838883638f, 0.86154741f,
                   0.879887938f, 0.89886415f, 0.917739213f, 0.930213034f});

// Low bands hold few bins and so fluctuate most; they are smoothed longest.
constexpr BandRow kOutputRiseKeep =
    row_held_from({0.939695776f, 0.936263561f, 0.932417333f, 0.92807734f, 0.923141897f, 0.917479694f,
                   0.91091758f, 0.903222561f, 0.894074082f, 0.883018076f, 0.869389534f, 0.852174699f,
                   0.829749227f, 0.799338758f, 0.755793929f, 0.714734793f});
// Higher than the rise keep in each band, so gains in level are followed faster than losses. The
// lowest band halves its remaining distance in about 11 blocks when rising and 36 when falling.
constexpr BandRow kOutputFallKeep =
    row_held_from({0.980857551f, 0.979742944f, 0.978490472f, 0.977072895f, 0.975455284f, 0.973592162f,
                   0.97142297f, 0.968865454f, 0.965805352f, 0.962078154f, 0.957439244f, 0.95150739f,
                   0.943654895f, 0.932769179f, 0.916673243f, 0.900899589f});

// Carries coefficients from 48 kHz to the longer blocks of a lower rate, keeping their time constants.
class BlockTime {
 public:
  explicit constexpr BlockTime(uint32_t base_rate) : stretch_(48000.0 / base_rate) {}

  // For amounts that add up block by block. Paces belong here too: being logarithms of keeps, they
  // scale linearly where a keep needs a power.
  constexpr float step(double at_48k) const { return static_cast<float>(at_48k * stretch_); }
  // At a base rate of 32000 the stretch is 1.5, and 0.98532 becomes 0.97806. The half-life shrinks
  // from 46.9 blocks to 31.25, which is 250 ms in both cases.
  constexpr float keep(double at_48k) const { return static_cast<float>(constant::pow(at_48k, stretch_)); }

  constexpr BandRow keep(BandRow row) const {
    for (float& value : row) value = keep(value);
    return row;
  }

  // The two bounds are those of a power smoother whose keep is the root of `rise_keep`: its decay into
  // silence, and its first response to a step.
  constexpr band_smoother_coefs_s smoother(const BandRow& rise_keep, const BandRow& fall_keep) const {
    band_smoother_coefs_s coefs{{}, {}, keep(rise_keep), keep(fall_keep)};
    for (uint32_t band = 0; band < kMaxBands; ++band) {
      // Uses the keep already converted to this rate, so the bounds match the smoother they belong
      // to. At 48 kHz a rise keep of 0.8625 has the root 0.9287, giving -0.32 dB for `fall_step`
      // and -11.5 dB for `rise_lag`. The keep must lie strictly between 0 and 1, or a logarithm
      // would be taken of zero.
      const double power_keep = constant::sqrt(coefs.rise_keep[band]);
      coefs.fall_step[band] = level_from_db(10 * constant::log10(power_keep));
      coefs.rise_lag[band] = level_from_db(10 * constant::log10(1 - power_keep));
    }
    return coefs;
  }

 private:
  double stretch_;
};

constexpr band_spread_filter_s spread_filter(uint32_t bands) {
  band_spread_filter_s filter{bands, {}};
  for (uint32_t band = 0; band < bands; ++band) {
    // Adds up the taps that land on existing bands, counting each outer tap once per side. Near
    // either end some fall outside, so the sum is smaller and the normaliser larger. Entries from
    // `bands` on stay zero.
    double sum = kSpreadTaps[0];
    for (uint32_t tap = 1; tap < kSpreadTaps.size(); ++tap) {
      if (tap <= band) sum += kSpreadTaps[tap];
      if (band + tap < bands) sum += kSpreadTaps[tap];
    }
    filter.normaliser[band] = static_cast<float>(1 / sum);
  }
  return filter;
}

constexpr leveler_tables_s tables_for(uint32_t rate) {
  const BlockTime time(kBaseRates[rate]);
  const float quarter_second_keep = time.keep(0.98532164);  // a half-life
  // Shared by the loudness smoother and the gain computer, which therefore move at the same speed.
  const band_smoother_coefs_s usual = time.smoother(filled_row(0.86254197f), filled_row(0.95508951f));
  // The drop threshold amounts to an average fall of 20 dB per band. The inverse of a pace is its
  // half-life in blocks: at 48 kHz `wake_pace` gives 3 / 0.016 = 187.5 blocks, or one second, and
  // `rise_pace` about 284. `period_step` reaches one half after 9.375 blocks, or 50 ms.
  return {
      .ear_weights = kEarWeights[rate],
      .estimator = {.drop_threshold = level_from_db(20.0 * kBandCounts[rate]),
                    .maturity_keep = quarter_second_keep,
                    .onset_pause = kOnsetPause[rate]},
      .smoother = {.steep = time.smoother(filled_row(0.61084956f), filled_row(0.85798621f)), .usual = usual},
      .gain_computer = {.smoother = usual,
                        .skew_keep = time.keep(0.94406086),
                        .event_decay = quarter_second_keep},
      .tracker = {.period_step = time.step(0.16 / 3),
                  .fall_pace = time.step(-0.00082865119),
                  .rise_pace = time.step(-0.0035251416),
                  .rise_hold = kRiseHold[rate],
                  .hold_decay = time.keep(0.999538),
                  .confidence_keep = quarter_second_keep},
      .dynamics = {.times = {.attack = time.keep(0.69095641),
                             .fast_attack = time.keep(0.15749013),
                             .release = time.keep(0.9926337),
                             .fast_release = time.keep(0.96370709),
                             .drop_release = time.keep(0.97784436),
                             .fast_drop_release = time.keep(0.894023)},
                   .wake_pace = time.step(-0.016 / 3),
                   .silence_hold = kSilenceHold[rate]},
      .ieq = {.boost_keep = time.keep(kIeqBoostKeep),
              .rise_keep = time.keep(kIeqRiseKeep),
              .fall_keep = time.keep(0.9926337)},
      .spread = spread_filter(kBandCounts[rate]),
      .output_smoother = time.smoother(kOutputRiseKeep, kOutputFallKeep),
  };
}

}  // namespace

// The index is the one used for `kBaseRates` and for the rows listed by hand above, so all of them
// must keep the same order.
constinit const PerBaseRate<leveler_tables_s> kLevelerTables = {tables_for(0), tables_for(1), tables_for(2)};

}  // namespace mivo
