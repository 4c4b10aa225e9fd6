/*
 * Boosts the third channel group while it is quiet, and each band only as far as it stands above
 * its gate. Every block is weighted and smoothed into band levels and one overall level: the
 * overall level decides how much of the boost is given, the band levels how much of that each band
 * gets. The row is measured before the gains are added to it, so a block's boost does not enter
 * its own measurement.
 */
#include "engine/dynamics/surround_compressor.h"

#include "engine/core/base/memory.h"
#include "engine/dynamics/band_row.h"
#include "engine/dynamics/leveler/tables.h"

namespace mivo {
namespace {

constexpr uint32_t kSurroundGroup = 2;

// The boost is whole up to the first overall level, and gone from the second.
constexpr float kQuietLevel = level_from_db(-32);
constexpr float kLoudLevel = level_from_db(-20);

// A band's share of the boost grows from none at its gate to all of it this much higher.
constexpr float kGateWidth = level_from_db(10);

// The gates are at -75 dB up to about 1 kHz and at -65 dB from 2 kHz, with three bands between.
constexpr BandRow gates_rising_through(float band_7, float band_8, float band_9) {
  constexpr float kLow = level_from_db(-75);
  return row_held_from(
      {kLow, kLow, kLow, kLow, kLow, kLow, kLow, band_7, band_8, band_9, level_from_db(-65)});
}

struct RateTable {
  level_smoother_s ballistics;
  float lowest_band_weight;  // the other bands are weighted as the leveler's are
  BandRow gates;
};

// The sets must stand in the order of base_rate_index. The gates between the two plateaus are
// level130: in the first set they are -73.75, -71.25 and -67.5 dB.
constexpr PerBaseRate<RateTable> kRateTables = {{
    {{-1.12087746e-05f, -0.00106903282f, 0.999869108f, 0.0156669449f},
     -0.23218936f,
     gates_rising_through(-0.567307711f, -0.548076928f, -0.519230783f)},
    {{-9.98900578e-05f, -0.000776913308f, 0.998515308f, 0.0117064277f},
     -0.18742637f,
     gates_rising_through(-0.576923072f, -0.561087728f, -0.534585357f)},
    {{-0.000159384581f, -0.000714594091f, 0.997619748f, 0.0105340118f},
     -0.17658654f,
     gates_rising_through(-0.574519217f, -0.552884638f, -0.524038434f)},
}};

}  // namespace

struct surround_compressor_s {
  const RateTable* table;
  BandRow weights;
  // Silence lies far below the gates, so a band has to rise before it gets a boost.
  BandRow band_levels = filled_row(kSilentLevel);
  float overall_level = kSilentLevel;
};

namespace {

void surround_compressor_detect(surround_compressor_s& compressor, const float* levels, uint32_t bands) {
  const level_smoother_s& ballistics = compressor.table->ballistics;
  BandRow weighted{};
  for (uint32_t band = 0; band < bands; ++band) {
    weighted[band] = levels[band] + compressor.weights[band];
    compressor.band_levels[band] = level_smoother(ballistics, compressor.band_levels[band], weighted[band]);
  }
  // The total is taken from this block's weighted levels and then smoothed, not summed from the
  // smoothed bands.
  compressor.overall_level =
      level_smoother(ballistics, compressor.overall_level, row_total_level(weighted, bands));
}

BandRow surround_compressor_gains(const surround_compressor_s& compressor, float level_offset, float boost) {
  // An overall level of -26 dB gives (-20 + 26) / 12, half the boost: 3 of 6 dB. A band at -70 dB
  // with its gate at -75 dB gets 5 / 10 of that, 1.5 dB. `level_offset` is added after the
  // smoothing, so a change in it acts at once.
  const float quietness =
      (kLoudLevel - (compressor.overall_level + level_offset)) / (kLoudLevel - kQuietLevel);
  const float gain = boost * std::clamp(quietness, 0.0f, 1.0f);
  return map_bands(
      [&](f32x4 level, f32x4 gate) {
        return gain * clamp4((level + level_offset - gate) * (1 / kGateWidth), 0, 1);
      },
      compressor.band_levels, compressor.table->gates);
}

}  // namespace

size_t surround_compressor_size() { return placed_size<surround_compressor_s>(); }

surround_compressor_s* surround_compressor_init(uint32_t base_rate, void* memory) {
  auto* compressor = place<surround_compressor_s>(memory);
  compressor->table = &kRateTables[base_rate_index(base_rate)];
  compressor->weights = kLevelerTables[base_rate_index(base_rate)].ear_weights;
  // Has to follow the copy of the whole row, which would overwrite it.
  compressor->weights[0] = compressor->table->lowest_band_weight;
  return compressor;
}

void surround_compressor_process(surround_compressor_s* compressor, mivo_vr_band_levels_s* levels,
                                 mivo_vr_band_gains_s* gains, int32_t* display, float level_offset,
                                 float boost) {
  // Without a third group nothing is boosted, and the smoothed levels stay as they were.
  if (levels->rows <= kSurroundGroup) return;
  surround_compressor_detect(*compressor, levels->data[kSurroundGroup], levels->columns);
  const BandRow row = surround_compressor_gains(*compressor, level_offset, boost);
  add_band_gains(row, kSurroundGroup, levels, gains);
  add_to_display(row, levels->columns, display);
}

}  // namespace mivo
