/*
 * Builds one constant record per supported sample rate at compile time and finds it by its rate.
 * Each record combines a base rate with a multiple of it: the base rate selects the band, curve
 * and dynamics tables, the multiple the block length and the filterbank tables. The records and
 * the tables they point to have static storage, so a pointer from the lookup stays valid and can
 * be shared between threads.
 */
#include "engine/core/rate_config.h"

#include <array>
#include <numbers>

#include "engine/core/base/band_tables.h"
#include "engine/core/base/level_math.h"
#include "engine/core/filterbank/hybrid.h"
#include "engine/core/height_curves.h"
#include "engine/dynamics/leveler/tables.h"
#include "engine/dynamics/regulator/tables.h"
#include "engine/spatial/speakers/dso_loudness.h"
#include "engine/spatial/speakers/head_model.h"
#include "engine/spatial/surround_decoder/steering.h"

namespace mivo {
namespace {

// A low-pass at about 200 Hz with the LFE's 10 dB of in-band gain.
constexpr PerBaseRate<std::array<float, kSplitBins>> kLfeWeights = {{
    {3.162277f, 3.162277f, 3.158519f, 3.158519f, 2.9656341f, 2.492558f, 1.805728f, 0.78604198f, 0.51998502f,
     0.35898f, 0.137345f, 0.137345f, 0.050354f, 0.050354f, 0.022582f, 0.011581f},
    {3.1622701f, 3.1622701f, 3.115952f, 3.115952f, 1.8954231f, 1.074051f, 0.60500199f, 0.222697f, 0.146469f,
     0.100182f, 0.038267002f, 0.038267002f, 0.014025f, 0.014025f, 0.0062910002f, 0.003215f},
    {3.1622629f, 3.1622629f, 3.0699911f, 3.0699911f, 1.488819f, 0.78604198f, 0.43302599f, 0.159338f,
     0.104518f, 0.071353003f, 0.027319999f, 0.027319999f, 0.0099710003f, 0.0099710003f, 0.0044780001f,
     0.002291f},
}};

constexpr double kTargetSlewDbPerSecond = 48;

constexpr filterbank_tables_s kSymmetric64 = {qmf_prototype_symmetric_64.data(),
                                              qmf_twiddles_symmetric_64.data(), &hybrid_config_symmetric};

// The default case serves a multiple of 4. The hybrid stage is the same for all multiples.
constexpr filterbank_tables_s low_delay_tables(uint32_t multiple) {
  const hybrid_config_s* hybrid = &hybrid_config_low_delay;
  switch (multiple) {
    case 1: return {qmf_prototype_low_delay_64.data(), qmf_twiddles_low_delay_64.data(), hybrid};
    case 2: return {qmf_prototype_low_delay_128.data(), qmf_twiddles_low_delay_128.data(), hybrid};
    default: return {qmf_prototype_low_delay_256.data(), qmf_twiddles_low_delay_256.data(), hybrid};
  }
}

// Blocks last equally long at every multiple of a base rate, so both time-dependent values at the
// end are worked out from base_rate. For example, (48000, 2) gives 96 kHz with a doubled block, as
// many blocks per second as at 48 kHz, and the 48 kHz tables. The symmetric filterbank gets its
// tables only at a multiple of 1.
constexpr mivo_vr_rate_config_s rate_config(uint32_t base_rate, uint32_t multiple) {
  const uint32_t index = base_rate_index(base_rate);
  return {
      .sample_rate = base_rate * multiple,
      .base_rate = base_rate,
      .block_length = kBaseBlockLength * multiple,
      .band_count = kBandCounts[index],
      .symmetric = filterbank_params_symmetric(multiple == 1 ? kSymmetric64 : filterbank_tables_s{}),
      .low_delay = filterbank_params_low_delay(low_delay_tables(multiple)),
      .bin_centres = kBinCentres[index].data(),
      .band_centres = kBandCentres[index].data(),
      .band_ends = kBandEnds[index].data(),
      .band_level_offset = kLevelPerAmplitudeOctave,
      .height_curve_mild = kMildHeightCurves[index].data(),
      .height_curve_strong = kStrongHeightCurves[index].data(),
      .lfe_weights = kLfeWeights[index].data(),
      .regulator_table = &kRegulatorTables[index],
      .leveler_tables = &kLevelerTables[index],
      .listening_area = &kListeningAreaTables[index],
      .dso_loudness = &kDsoLoudnessTables[index],
      .upmix_smoothing = &kUpmixSmoothing[index],
      .metadata_time_factor = static_cast<float>(-std::numbers::log2e * base_rate / 25),
      .leveler_target_slew = level_from_db(kTargetSlewDbPerSecond * kBaseBlockLength / base_rate),
  };
}

// A new base rate also needs its own entry in each table that is indexed by base rate; a new
// multiple needs a case in low_delay_tables.
constexpr mivo_vr_rate_config_s kRateConfigs[] = {
    rate_config(32000, 1), rate_config(44100, 1), rate_config(48000, 1), rate_config(44100, 2),
    rate_config(48000, 2), rate_config(44100, 4), rate_config(48000, 4),
};

}  // namespace

// Only an exact match counts: 48001 finds nothing.
const mivo_vr_rate_config_s* rate_config_lookup(uint32_t rate) {
  // The loop variable has to be a reference, because its address is returned.
  for (const mivo_vr_rate_config_s& config : kRateConfigs) {
    if (config.sample_rate == rate) return &config;
  }
  return nullptr;
}

}  // namespace mivo
