#include "engine/spatial/speakers/head_model.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/core/base/level_math.h"
#include "engine/primitives/elementary.h"

namespace mivo {

constexpr PerBaseRate<listening_area_table_s> kListeningAreaTables = {{
    {{-0.25f,     -0.25f,     -0.25f,      -0.25f,      -0.25f,      -0.25f,       -0.249043f,
      -0.236787f, -0.227378f, -0.217314f,  -0.185066f,  -0.185066f,  -0.144757f,   -0.144757f,
      -0.110675f, -0.083005f, -0.0714303f, -0.0365776f, -0.0159816f, -0.00498267f, -0.000484288f}},
    {{-0.25f, -0.25f, -0.25f, -0.25f, -0.249392f, -0.242531f, -0.231056f, -0.202294f, -0.187461f, -0.172927f,
      -0.133128f, -0.133128f, -0.0907784f, -0.0907784f, -0.0595806f, -0.0371163f, -0.0286065f, -0.00748309f,
      -0.000338212f}},
    {{-0.25f, -0.25f, -0.25f, -0.25f, -0.247143f, -0.236787f, -0.222592f, -0.190552f, -0.174592f, -0.159263f,
      -0.118769f, -0.118769f, -0.0770512f, -0.0770512f, -0.047697f, -0.0274526f, -0.0200449f, -0.00333177f}},
}};

namespace {

// In Hz, for speakers at 1 to 30 degrees. Above it, the least movement of the head spoils the cancellation.
constexpr std::array<uint32_t, 30> kCutoffs = {
    56954, 27507, 17970, 13285, 10510, 8679, 7382, 6416, 5670, 5076, 4593, 4192, 3854, 3565, 3316,
    3099,  2908,  2738,  2587,  2452,  2329, 2218, 2117, 2024, 1939, 1861, 1789, 1722, 1660, 1602};

// The listening area: a row of seats parallel to the speakers, in metres.
constexpr float kRowDistance = 0.6858f;
constexpr float kSeatSpacing = 0.00762f;
constexpr int kSeatsPerSide = 30;
constexpr float kSeats = 2 * kSeatsPerSide + 1;
constexpr float kRowTurnsPerMetreHz = 0.011661808f;
constexpr float kRowEnergyScale = 1.0f / 62;
constexpr float kRowHighestHz = 2000;

// For each seat to one side of the middle, how much nearer one speaker is than the other, in turns per Hz.
std::array<float, kSeatsPerSide> seat_lags(int32_t speaker_angle) {
  const float half_spacing =
      kRowDistance * elementary::tan(static_cast<float>(speaker_angle) * (std::numbers::pi_v<float> / 180));
  const auto distance = [](float aside) { return std::sqrt(aside * aside + kRowDistance * kRowDistance); };
  std::array<float, kSeatsPerSide> lags;
  for (int seat = 0; seat < kSeatsPerSide; ++seat) {
    const float aside = static_cast<float>(seat + 1) * kSeatSpacing;
    lags[seat] = (distance(aside + half_spacing) - distance(aside - half_spacing)) * kRowTurnsPerMetreHz;
  }
  return lags;
}

// One past the bin whose centre is nearest to the cut-off of this speaker angle.
uint32_t cutoff_bin(int32_t speaker_angle, const uint32_t* centres) {
  const auto degrees = static_cast<uint32_t>(std::abs(speaker_angle));
  if (degrees == 0 || degrees > kCutoffs.size()) return kBins;
  const uint32_t hz = kCutoffs[degrees - 1];
  const auto above = static_cast<uint32_t>(std::lower_bound(centres, centres + kBins, hz) - centres);
  if (above == 0 || above == kBins) return above;
  return hz - centres[above - 1] <= centres[above] - hz ? above : above + 1;
}

}  // namespace

head_response_s head_model_response(int32_t angle, uint32_t rate) {
  // For a head of radius r = 9 cm, and sound at c = 343 m/s.
  constexpr float kDelayScale = 0.0020991254f;  // 8 r / c, seconds
  constexpr float kShadowCorner = 476.3889f;    // c / (8 r), per second
  constexpr float kQuarterRadiansPerDegree = 0.004363323f;

  const int32_t folded = angle < -90 ? -180 - angle : angle > 90 ? 180 - angle : angle;
  const float arc = static_cast<float>(std::abs(folded)) * kQuarterRadiansPerDegree;
  const float chord = elementary::sin(4 * arc) * 0.25f;
  const float nyquist = static_cast<float>(rate) / 2;
  const float corner = (1 / nyquist) * kShadowCorner;

  // Above the corner, the near ear rises to 1 + sin(angle) and the far ear falls to 1 - sin(angle).
  const auto taps = [&](float treble) { return std::array{corner + treble, corner - treble}; };
  const auto near = taps(0.25f + chord), far = taps(0.25f - chord);
  const float scale =
      0.5f / std::max(std::abs(near[0]) + std::abs(near[1]), std::abs(far[0]) + std::abs(far[1]));

  // Round a sphere: the near ear is reached sooner by r sin(angle) / c, the far one later by r angle / c.
  return {(chord + arc) * nyquist * kDelayScale,
          {scale * near[0], scale * near[1]},
          {scale * far[0], scale * far[1]},
          chord * nyquist * kDelayScale};
}

Pair4 head_model_ears(const head_response_s& response, f32x4 frequencies) {
  const Complex4 one_sample = lag_phasor(frequencies);
  const auto shadow = [&](const std::array<float, 2>& taps) {
    return Complex4{taps[0] + taps[1] * one_sample.re, taps[1] * one_sample.im};
  };
  return {shadow(response.near), shadow(response.far) * lag_phasor(frequencies * response.delay)};
}

PairMatrix head_model_pair_matrix(const head_response_s& source,
                                  const std::array<head_response_s, 2>& speakers,
                                  const head_model_geometry_s& geometry, f32x4 frequencies) {
  const Pair4 left = head_model_ears(speakers[0], frequencies) * splat(geometry.speaker_gains[0]);
  const Pair4 right = head_model_ears(speakers[1], frequencies) * splat(geometry.speaker_gains[1]);
  const PairMatrix paths = {geometry.position == ListenerPosition::kBeyondLeft ? mirrored(left) : left,
                            geometry.position == ListenerPosition::kBeyondRight ? right : mirrored(right)};

  // Of the determinant only the phase matters, since each column is normalised.
  const Complex4 divisor = determinant(paths);
  const auto solve = [&](const Pair4& ears) {
    const Pair4 scaled = adjugate(paths) * ears;
    const Pair4 column = {scaled.left * conj(divisor), scaled.right * conj(divisor)};
    return column * (1 / sqrt4(energy(column)));
  };
  const Pair4 wanted = head_model_ears(source, frequencies);

  // Two speakers in one direction cannot tell the ears apart. One degree between them gives 1e-6 here.
  constexpr float kSingular = 1e-10f;
  const i32x4 solvable = norm(divisor) > kSingular * energy(left) * energy(right);
  return select(solvable, PairMatrix{solve(wanted), solve(mirrored(wanted))}, identity_matrix());
}

void head_model_listening_area(head_model_filter_s* filter, Pair4 PairMatrix::*column, int32_t speaker_angle,
                               const head_model_rate_s& rate) {
  if (!rate.listening_area) return;
  const auto lags = seat_lags(speaker_angle);
  for (uint32_t bin = 0; bin < rate.listening_area->exponents.size(); bin += kLanes) {
    const f32x4 hz = floor4(load4(&kBinFrequencies[bin]) * static_cast<float>(rate.base_rate));
    Pair4& speakers = filter->matrices[bin / kLanes].*column;

    // Seats come in mirrored pairs, over which the imaginary part of the cross term cancels.
    f32x4 incoherence = splat(0);
    for (const float lag : lags) incoherence += 2 * (1 - lag_phasor(hz * lag).re);
    const f32x4 row_energy = kSeats * norm(speakers.left + speakers.right) -
                             2 * (speakers.left * conj(speakers.right)).re * incoherence;

    f32x4 gains = splat(1);
    for (uint32_t lane = 0; lane < kLanes && hz[lane] <= kRowHighestHz; ++lane) {
      const float octaves = log2_cubic(row_energy[lane] * kRowEnergyScale);
      gains[lane] = exp2_approx(rate.listening_area->exponents[bin + lane] * octaves);
    }
    speakers = speakers * gains;
  }
}

size_t head_model_size() { return placed_size<head_model_filter_s>(); }

head_model_filter_s* head_model_design(const head_model_rate_s& rate, const head_model_geometry_s& geometry,
                                       bool listening_area, void* memory) {
  auto* filter = place<head_model_filter_s>(memory);
  const auto [left_angle, right_angle] = geometry.speaker_angles;
  const head_response_s source = head_model_response(geometry.virtual_angle, rate.base_rate);
  const std::array speakers = {head_model_response(left_angle, rate.base_rate),
                               head_model_response(right_angle, rate.base_rate)};
  for (uint32_t bin = 0; bin < kBins; bin += kLanes) {
    filter->matrices[bin / kLanes] =
        head_model_pair_matrix(source, speakers, geometry, load4(&kBinFrequencies[bin]));
  }
  if (listening_area) {
    head_model_listening_area(filter, &PairMatrix::from_left, left_angle, rate);
    head_model_listening_area(filter, &PairMatrix::from_right, right_angle, rate);
  }

  filter->cutoff_bin = cutoff_bin(left_angle, rate.bin_centres);
  const uint32_t* last_band =
      std::lower_bound(rate.band_ends, rate.band_ends + kMaxBands - 1, filter->cutoff_bin);
  filter->cutoff_bands = static_cast<uint32_t>(last_band - rate.band_ends) + 1;
  return filter;
}

void head_model_set_start_bin(head_model_filter_s* filter, float frequency) {
  uint32_t bin = 0;
  while (bin < kBins && kBinFrequencies[bin] <= frequency) ++bin;
  filter->start_bin = bin < kBins ? bin : 0;
}

}  // namespace mivo
