// Everything that depends on the sample rate, in one constant record per supported rate.
//
// A rate above 48 kHz runs as its base rate with a longer block. Its lowest 77 bins then lie where the
// base rate's do, so only the filterbank tables differ.
#pragma once

#include <cstdint>

#include "engine/core/filterbank/qmf.h"
#include "engine/core/output/speaker_output.h"

namespace mivo {

struct leveler_tables_s;
struct dso_loudness_table_s;
struct listening_area_table_s;
struct upmix_smoothing_s;

struct mivo_vr_rate_config_s {
  uint32_t sample_rate;
  uint32_t base_rate;
  uint32_t block_length;
  uint32_t band_count;

  filterbank_params_s symmetric;  // its tables are null above 48 kHz
  filterbank_params_s low_delay;

  const uint32_t* bin_centres;   // Hz
  const uint32_t* band_centres;  // Hz
  const uint32_t* band_ends;     // bins
  float band_level_offset;       // level130, taken off every measured band level

  const float* height_curve_mild;    // a gain per bin
  const float* height_curve_strong;  // the same, squared
  const float* lfe_weights;          // a gain for each of the lowest 16 bins

  const regulator_table_s* regulator_table;
  const leveler_tables_s* leveler_tables;
  const listening_area_table_s* listening_area;
  const dso_loudness_table_s* dso_loudness;
  const upmix_smoothing_s* upmix_smoothing;

  float metadata_time_factor;  // turns a time of the DRC metadata into octaves of decay per block
  float leveler_target_slew;   // level130 per block
};

// Null for a rate that is not supported.
const mivo_vr_rate_config_s* rate_config_lookup(uint32_t rate);

constexpr speaker_chain_rate_s speaker_chain_rate(const mivo_vr_rate_config_s& rate) {
  return {rate.sample_rate, rate.base_rate,         rate.block_length,   rate.band_count,
          rate.band_ends,   rate.band_level_offset, rate.regulator_table};
}

}  // namespace mivo
