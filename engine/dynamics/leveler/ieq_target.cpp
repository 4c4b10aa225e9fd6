/*
 * Turns one level per band into a linear loudness pattern, weights it and stores it scaled by its
 * own sum, so that only the balance between bands counts and not how loud the target is. The ieq
 * passes the programme's excitation through the same weighting in each block, which makes the two
 * spectra comparable band by band. The sum also serves as a flag: zero means that there is nothing
 * to aim for.
 */
#include "engine/dynamics/leveler/ieq_target.h"

#include "engine/core/base/memory.h"

namespace mivo {
namespace {

// The linear loudness pattern of a typical broadband sound.
constexpr BandRow kBroadbandPattern = {0.13163732f,  0.272529721f, 0.337336987f, 0.377018094f, 0.410276681f,
                                       0.431800276f, 0.431348801f, 0.446766913f, 0.454580963f, 0.482406944f,
                                       0.530647874f, 0.570691943f, 0.554082036f, 0.517112195f, 0.460770607f,
                                       0.409135044f, 0.355150312f, 0.29834336f,  0.233828068f, 0.121959023f};

constexpr float kDoublingsPerLevel = 13;  // one per 10 dB

}  // namespace

size_t ieq_target_size(uint32_t /*bands*/) { return placed_size<ieq_target_s>(); }

ieq_target_s* ieq_target_prepare(const float* targets, uint32_t bands, void* memory) {
  // Zeroed because the weighting maps the whole row, including the entries past `bands`.
  BandRow pattern{}, weighted;
  for (uint32_t band = 0; band < bands; ++band)
    pattern[band] = exp2_scaled(targets[band], kDoublingsPerLevel) / 8;

  auto* target = place<ieq_target_s>(memory);
  target->sum = ieq_target_weight(weighted, pattern, bands);
  // With a zero sum the curve gets no values, so `sum` has to be checked before the curve is read.
  if (target->sum > 0) target->curve = map_bands([&](f32x4 band) { return band / target->sum; }, weighted);
  return target;
}

float ieq_target_weight(BandRow& weighted, const BandRow& pattern, uint32_t bands) {
  // The broadband pattern is fitted to the strongest bands; the floor is half of that.
  float own = 0, typical = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    // The square lets strong bands decide the fit: a band at 1 counts 100 times as much as one at
    // 0.1.
    const float square = pattern[band] * pattern[band];
    own += square * pattern[band];
    typical += square * kBroadbandPattern[band];
  }
  const float fit = own > 0 && typical > 0 ? own / typical : 0;
  weighted = map_bands([&](f32x4 band, f32x4 broadband) { return max4(band / 4, broadband / 8 * fit); },
                       pattern, kBroadbandPattern);
  return row_sum(weighted, bands) / 16;
}

}  // namespace mivo
