/*
 * Builds the dialog enhancer's constants for each base rate at compile time. The band-dependent
 * rows are written once, for the bands of one rate, and go through two interpolations: carried_to
 * moves a row along frequency to another rate's bands, then boost_rows fills in the amounts
 * between the tuned ones. The scalars are written out per rate. The finished table is indexed by
 * base rate, so its entries must keep the order of kBandCounts and kBandCentres.
 */
#include "engine/dynamics/dialog_enhancer/tables.h"

#include "engine/core/base/band_tables.h"
#include "engine/primitives/constant_math.h"

namespace mivo {
namespace {

// The rows are tuned on the bands of 48 kHz, the boost for amounts 0, 8 and 16.
constexpr uint32_t kTunedRate = base_rate_index(48000);
// Three tuned rows at this spacing end at index 2 * 8 = 16, the last of the 17 rows by amount.
constexpr uint32_t kAmountsPerTunedRow = 8;

// Amount 0 still boosts, as its slopes turn negative at the seventh band. Where a slope is 0, the
// knee has no effect.
constexpr std::array<dialog_boost_rows_s, 3> kTunedBoost = {{
    {row_held_from({0, 0, 0, 0, 0, 0, -0.0463867188f, -0.121246338f, -0.0993652344f, -0.126525879f,
                    -0.17388916f, -0.107208252f, -0.153198242f, -0.210632324f, -0.229736328f}),
     {-0.288461536f, -0.250002742f, -0.221927375f, -0.219230771f, -0.196153849f, -0.203846157f, -0.226923078f,
      -0.25f,        -0.226923078f, -0.256153882f, -0.265384614f, -0.30076921f,  -0.309230775f, -0.3276923f,
      -0.346923053f, -0.349999994f, -0.357692301f, -0.357692301f, -0.357692301f, -0.342307687f}},
    {row_held_from({0, 0, 0, 0, 0, 0, -0.0798339844f, -0.212554932f, -0.209503174f, -0.261749268f,
                    -0.355102539f, -0.363708496f, -0.372283936f, -0.417175293f, -0.436309814f}),
     {-0.288461536f, -0.250002742f, -0.221927375f, -0.219230771f, -0.196153849f, -0.203846157f, -0.226923078f,
      -0.25f,        -0.226923078f, -0.256153882f, -0.265384614f, -0.30076921f,  -0.262659639f, -0.26661703f,
      -0.286061496f, -0.289138436f, -0.296830744f, -0.296830744f, -0.296830744f, -0.281446129f}},
    {row_held_from({0, 0, 0, 0, 0, -0.0783691406f, -0.279083252f, -0.482269287f, -0.49798584f, -0.526611328f,
                    -0.578735352f, -0.644378662f, -0.666656494f}),
     {-0.288461536f,
      -2.05277829e-05f,
      0,
      0,
      -1.06887175e-08f,
      -0.137148038f,
      -0.226923078f,
      -0.248664826f,
      -0.213992745f,
      -0.21503517f,
      -0.18032333f,
      -0.18407594f,
      -0.13150093f,
      -0.117695034f,
      -0.132097512f,
      -0.135174438f,
      -0.142866746f,
      -0.142866746f,
      -0.142866746f,
      -0.127482131f}},
}};

constexpr BandRow kTunedMargins = {0.00149230775f,
                                   0.00331806182f,
                                   0.006134219f,
                                   0.0136028351f,
                                   0.0231844932f,
                                   0.0286310073f,
                                   0.0317741483f,
                                   0.0347317196f,
                                   0.0367828906f,
                                   0.0380857326f,
                                   0.0380042829f,
                                   0.0365118906f,
                                   0.0337261036f,
                                   0.0260706153f,
                                   0.0181859992f,
                                   0.0117608551f,
                                   0.00421528006f,
                                   0,
                                   0,
                                   0};

constexpr float between(float from, float to, double share) {
  return static_cast<float>((1 - share) * from + share * to);
}

// A tuned row at the band centres of another rate, interpolated over log frequency.
constexpr BandRow carried_to(uint32_t rate, const BandRow& tuned) {
  const auto& tuned_hz = kBandCentres[kTunedRate];
  // Bands past the rate's count stay 0, which as a slope means no boost.
  BandRow row{};
  // `lower` is not reset for each band, which relies on ascending centres.
  for (uint32_t band = 0, lower = 0; band < kBandCounts[rate]; ++band) {
    // The clamp ends the search below at the last pair of tuned centres at the latest, so lower +
    // 1 stays inside the row. Bands beyond the tuned range take its end values.
    const double hz = std::clamp(kBandCentres[rate][band], tuned_hz.front(), tuned_hz.back());
    while (hz > tuned_hz[lower + 1]) ++lower;
    // Between tuned centres of 1000 and 2000 Hz, a band at 1414 Hz gets a share of about 0.5. A
    // band right on a tuned centre gets that centre's value.
    const double share =
        constant::log2(hz / tuned_hz[lower]) / constant::log2(1.0 * tuned_hz[lower + 1] / tuned_hz[lower]);
    row[band] = between(tuned[lower], tuned[lower + 1], share);
  }
  return row;
}

constexpr auto boost_rows(uint32_t rate) {
  decltype(dialog_boost_table_s::rows) rows{};
  for (uint32_t tuned = 0; tuned < kTunedBoost.size(); ++tuned) {
    rows[tuned * kAmountsPerTunedRow] = {carried_to(rate, kTunedBoost[tuned].slope),
                                         carried_to(rate, kTunedBoost[tuned].knee)};
  }
  // Needs the tuned rows in place. Amount 12 lies halfway between rows 8 and 16: at the tuned
  // rate, its second knee is about -0.125, from -0.25 and -0.00002.
  for (uint32_t amount = 0; amount < rows.size(); ++amount) {
    const uint32_t past = amount % kAmountsPerTunedRow;
    // Skipping the tuned rows also keeps `to` in range, since amount 16 would otherwise ask for
    // row 24.
    if (past == 0) continue;
    const dialog_boost_rows_s &from = rows[amount - past], &to = rows[amount - past + kAmountsPerTunedRow];
    // The factor 1.0 avoids an integer division, which would give 0 for each row in between.
    const double share = 1.0 * past / kAmountsPerTunedRow;
    for (uint32_t band = 0; band < kMaxBands; ++band) {
      rows[amount].slope[band] = between(from.slope[band], to.slope[band], share);
      rows[amount].knee[band] = between(from.knee[band], to.knee[band], share);
    }
  }
  return rows;
}

}  // namespace

// The block counts differ so that the windows last about as long at each rate. The last entry
// reaches kMaxHistory, kMaxDeviations and kMaxChangeWindow exactly, so a longer window needs a
// higher limit too. In each entry masked_step is ten times release_unit.
constinit const PerBaseRate<dialog_enhancer_tables_s> kDialogEnhancerTables = {{
    {.bands = kBandCounts[0],
     .tracking = {.fall = {0.23892574f, -0.145227388f, 0.0111803403f},
                  .rise = {0.936746776f, -0.715366423f, 0.252982199f}},
     .floor = {33, 2, 0.48129544f, 0.94799805f, 0.9985005f, 0.0014953613f},
     .change_window = 12,
     .boost = {0.0894470215f, 5.12820516e-05f, 0.000512820552f, 0.7836613f, boost_rows(0)},
     .ducking = {0.5251282f / 8192, 0.9970015f, 0.97015053f, 0.006652832f, carried_to(0, kTunedMargins)}},
    {.bands = kBandCounts[1],
     .tracking = {.fall = {0.300527424f, -0.0436568335f, 0.038363032f},
                  .rise = {0.667506933f, -0.109164596f, 0.36886549f}},
     .floor = {45, 3, 0.48430037f, 0.68933105f, 0.9989116f, 0.0010986328f},
     .change_window = 16,
     .boost = {0.173461914f, 7.06730789e-05f, 0.00070673076f, 0.83787084f, boost_rows(1)},
     .ducking = {0.7236923f / 8192, 0.9978233f, 0.9782507f, 0.009185791f, carried_to(1, kTunedMargins)}},
    {.bands = kBandCounts[2],
     .tracking = {.fall = {0.309448242f, 0, 0.05f}, .rise = {0.608581543f, 0, 0.4f}},
     .floor = {50, 4, 0.4849477f, 0.63360596f, 0.999f, 0.0010070801f},
     .change_window = 18,
     .boost = {0.200012207f, 7.69230755e-05f, 0.00076923077f, 0.85f, boost_rows(2)},
     .ducking = {0.7876923f / 8192, 0.998f, 0.98f, 0.010009766f, kTunedMargins}},
}};

}  // namespace mivo
