/*
 * Reduces each frame to a row of level and band measures, keeps the last 32 rows, and condenses
 * them on request into statistics, modulation spectra and rhythm. Accumulating is the only step
 * that changes state; finalizing just reads the history. Sums and levels are taken relative to the
 * mean level of the history, so that loudness largely drops out of them.
 */
#include "engine/dynamics/classifier/band_features.h"

#include <cmath>

#include "engine/primitives/complex.h"
#include "engine/primitives/rfft.h"

namespace mivo {
namespace {

constexpr float kEnergyOfSilence = 0x1p-32f;
constexpr uint32_t kRhythmTrebleBand = 6;  // 4 to 6 kHz: hi-hats and snares

// The series is divided by twice its sum, so only the shape of its movement counts. Bin 0 would
// then be the same for any series that is not silent, and is left out: bin 1 goes to index 0.
// Silence gives zeros instead of a division by 0.
ModulationSpectrum modulation_spectrum(FrameSeries levels) {
  ModulationSpectrum spectrum{};
  const float sum = sum_of(levels);
  if (sum <= 0) return spectrum;
  for (float& level : levels) level /= 2 * sum;

  FrameSeries packed;
  rfft_forward(levels.data(), packed.data(), kHistoryFrames / 2);
  for (uint32_t bin = 1; bin < spectrum.size(); ++bin)
    spectrum[bin - 1] = std::sqrt(norm(load_complex(packed.data(), bin)));
  // The packed transform keeps the real term of the highest frequency in the second float, beside
  // bin 0, so it has no imaginary part and is read on its own.
  spectrum.back() = std::abs(packed[1]);
  return spectrum;
}

}  // namespace

// A silent frame still pushes a row, of zeros, so the history keeps its pace in time.
void BandModule::accumulate(const classifier_frame_s& frame, const AnalysisBands& bands) {
  BandMeasures row{};
  if (frame.total > 0) {
    // Both logarithms are of 1 plus a sum of magnitudes.
    const float bass = sum_of(std::span(frame.magnitudes).subspan(1, bands.bass_bins));
    // The 7 octaves cancel the offset of 2^-7, so the value tends to 0 with the level and meets
    // the zero row of a silent frame.
    row.log_level = classifier_log(7, frame.level() + 0x1p-7f);
    row.level = frame.level();
    row.bass_share = bass / frame.total;
    // The logarithm is approximate and would leave a small residue at 1/8; the test makes a frame
    // without bass exactly 0.
    row.log_bass = bass > 0 ? classifier_log(3, bass / 8 + 0x1p-3f) : 0;
    for (uint32_t band = 0; band < kAnalysisBands; ++band) {
      const float sum = sum_of(bands.of(frame, band));
      row.shares[band] = sum / frame.total;
      row.sums[band] = sum / 8;
    }
  }
  history_.push(row);
}

float BandModule::content_classifier_frame_energy() const {
  const float mean = sum_of(history_.series(&BandMeasures::level)) / kHistoryFrames;
  return mean > 0 ? mean : kEnergyOfSilence;
}

FrameSeries BandModule::band_level(uint32_t band) const {
  return history_.series([=](const BandMeasures& row) { return row.shares[band] * row.level; });
}

BandFeatures BandModule::finalize() const {
  const float energy = content_classifier_frame_energy();
  const float sum_scale = 1 / (512 * energy);
  BandFeatures features;

  // Files the moments of one measure under the same member in both the mean and the deviation row.
  const auto store = [&](auto member, const auto& moments) {
    features.measures.mean.*member = moments.mean;
    features.measures.deviation.*member = moments.deviation;
  };
  for (const auto member : {&BandMeasures::log_level, &BandMeasures::bass_share, &BandMeasures::log_bass})
    store(member, moments_of(history_.series(member)));
  store(&BandMeasures::level, moments_of(history_.series(&BandMeasures::level), 1 / (32 * energy)));

  const auto share = [](const BandMeasures& row, uint32_t band) { return row.shares[band]; };
  const auto sum = [](const BandMeasures& row, uint32_t band) { return row.sums[band]; };
  // Reads the next band as well, so there is one column fewer than there are bands.
  const auto step = [](const BandMeasures& row, uint32_t band) {
    return row.sums[band + 1] - row.sums[band];
  };
  store(&BandMeasures::shares, history_.column_moments<kAnalysisBands>(share));
  store(&BandMeasures::sums, history_.column_moments<kAnalysisBands>(sum, sum_scale));
  features.steps = history_.column_moments<kAnalysisBands - 1>(step, sum_scale);
  for (float& mean : features.steps.mean) mean *= 32;  // over 16 E, unlike the deviations

  const auto bass = history_.series([](const BandMeasures& row) { return row.bass_share * row.level; });
  features.rhythm = content_classifier_rhythm(bass, band_level(kRhythmTrebleBand));
  for (uint32_t band = 0; band < kAnalysisBands; ++band)
    features.modulation[band] = modulation_spectrum(band_level(band));
  return features;
}

}  // namespace mivo
