/*
 * Turns band levels into loudness and back through piecewise linear curves, built at compile time:
 * the lowest bands have their own and the rest share one. The points are evenly spaced in level,
 * so a level finds its segment by arithmetic, while a loudness has to be searched for. For a whole
 * spectrum, weak bands are first raised to a floor drawn from the strong ones and then converted;
 * the band loudnesses are afterwards folded pairwise into one total. Nothing is kept between
 * calls.
 */
#include "engine/dynamics/leveler/loudness_curves.h"

#include <cmath>
#include <functional>
#include <limits>

#include "engine/dynamics/leveler/band_record.h"

namespace mivo {
namespace {

constexpr float kStepsPerLevel = 20;  // one every 6.5 dB
// `level_at` halves this span for its search steps of 16, 8, 4, 2 and 1, which together reach
// index 31 and no further.
constexpr uint32_t kSearchSpan = 32;  // a power of two that holds the longest curve

// Loudness at evenly spaced levels, the last of which is 1. Its end segments go on as straight lines.
struct LoudnessCurve {
  uint32_t segments;
  float first_level;
  float grid_origin;                     // where level 0 lies, in segments
  // Must ascend, since `level_at` searches it. The infinite entries compare greater than any
  // finite loudness, so the search cannot step onto an unused segment.
  std::array<float, kSearchSpan> start;  // of each segment; infinite past the last
  std::array<float, kSearchSpan> rise;
  std::array<float, kSearchSpan> inverse_slope;

  float loudness_at(float level) const {
    // On the last curve, level 0.51 gives 0.51 * 20 + 8 = 18.2: segment 18 and 0.2 of its rise, or
    // 0.5891 + 0.2 * 0.0229 = 0.5937.
    const float position = level * kStepsPerLevel + grid_origin;
    if (position <= 0) return -kAlmostOne;
    // Level 1 lands on position `segments`, one past the last segment. Holding the index there
    // lets the last line serve it and any higher level.
    const int32_t segment = std::min(static_cast<int32_t>(position), static_cast<int32_t>(segments - 1));
    return start[segment] + (position - static_cast<float>(segment)) * rise[segment];
  }

  float level_at(float loudness) const {
    if (loudness <= -1) return kSilentLevel;
    // Finds the last segment that starts at or below the loudness. `start[0]` is never compared,
    // so a loudness under it stays on segment 0 and runs down along that line. On the last curve,
    // 0.6 accepts step 16 (0.5424), refuses 24 and 20, accepts 18 (0.5891) and refuses 19
    // (0.6119). The level is then 0.0109 * 2.187 - 0.4 + 18 / 20 = 0.524.
    int32_t segment = 0;
    for (int32_t step = kSearchSpan / 2; step > 0; step /= 2)
      segment += start[segment + step] <= loudness ? step : 0;
    return clamp_to_scale((loudness - start[segment]) * inverse_slope[segment] + first_level +
                          static_cast<float>(segment) / kStepsPerLevel);
  }
};

// The points must rise strictly, because each rise is divided by. There is one segment fewer than
// points, and the last point is stored only through the rise that leads to it. More than
// `kSearchSpan` segments would index past the arrays, which constant evaluation rejects.
constexpr LoudnessCurve curve_through(std::initializer_list<float> points) {
  LoudnessCurve curve{};
  curve.segments = static_cast<uint32_t>(points.size() - 1);
  // Puts the last point at level 1, whatever the length of the curve. With 29 points there are 28
  // segments, the origin is 28 - 20 = 8, and the curve begins at level -8 / 20 = -0.4; with 26
  // points it begins at -0.25.
  curve.grid_origin = static_cast<float>(curve.segments) - kStepsPerLevel;
  curve.first_level = -curve.grid_origin / kStepsPerLevel;
  curve.start.fill(std::numeric_limits<float>::infinity());
  for (uint32_t segment = 0; segment < curve.segments; ++segment) {
    curve.start[segment] = points.begin()[segment];
    curve.rise[segment] = points.begin()[segment + 1] - curve.start[segment];
    curve.inverse_slope[segment] = 1 / (kStepsPerLevel * curve.rise[segment]);
  }
  return curve;
}

// For the lowest bands, whose threshold of hearing is raised; the last serves every band from 1 kHz up.
constexpr std::array kCurves = {
    curve_through({-0.85156256f,  -0.670192719f, -0.501205981f, -0.344602346f, -0.200381786f, -0.0685443506f,
                   0.0509099849f, 0.157981217f,  0.250804245f,  0.320949793f,  0.37985304f,   0.423960477f,
                   0.462914795f,  0.498834223f,  0.533486724f,  0.567177474f,  0.600137949f,  0.632855594f,
                   0.665523112f,  0.698089242f,  0.726222813f,  0.751157403f,  0.774876058f,  0.797989368f,
                   0.820955157f,  0.84391439f}),
    curve_through({-0.821961164f, -0.642555952f, -0.475533843f, -0.320894808f, -0.17863889f, -0.0487660728f,
                   0.0687236488f, 0.173830256f,  0.262298882f,  0.329878509f,  0.383116603f, 0.422587276f,
                   0.457052022f,  0.488983452f,  0.51928395f,   0.54863441f,   0.577398896f, 0.605796158f,
                   0.634085715f,  0.662180424f,  0.690147638f,  0.716983676f,  0.740846932f, 0.764035404f,
                   0.786943138f,  0.809590578f,  0.83223033f}),
    curve_through({-0.903151989f, -0.718406498f, -0.546044111f, -0.386064827f, -0.238468662f, -0.103255577f,
                   0.0195743963f, 0.130021274f,  0.228085041f,  0.304901987f,  0.36519292f,   0.406458735f,
                   0.441316336f,  0.472251505f,  0.501184464f,  0.529022098f,  0.556008935f,  0.582512856f,
                   0.608754039f,  0.634756207f,  0.660641551f,  0.686437786f,  0.712022007f,  0.735219955f,
                   0.758140624f,  0.780845046f,  0.803340077f,  0.825826645f}),
    curve_through({-0.83608973f, -0.655744195f, -0.487781823f, -0.332202524f, -0.18900631f, -0.0581932068f,
                   0.060236793f, 0.166283697f,  0.258155614f,  0.33167398f,   0.383128256f, 0.42040208f,
                   0.45223105f,  0.481249094f,  0.508518875f,  0.534789801f,  0.560294867f, 0.585362732f,
                   0.610167205f, 0.63484627f,   0.659374058f,  0.683694482f,  0.707712412f, 0.730660081f,
                   0.753350735f, 0.775877833f,  0.79829675f,   0.820689142f}),
    curve_through({-0.983874619f,  -0.79396379f,  -0.616436064f, -0.451291412f, -0.298529893f, -0.158151463f,
                   -0.0301561393f, 0.0854560807f, 0.18868521f,   0.27717346f,   0.348064899f,  0.39396438f,
                   0.429021627f,   0.459217787f,  0.486943454f,  0.513130844f,  0.538355112f,  0.562921286f,
                   0.587112069f,   0.611040354f,  0.634765387f,  0.658409357f,  0.681777358f,  0.704451501f,
                   0.727030039f,   0.749538779f,  0.771945834f,  0.794305146f,  0.816637993f}),
    curve_through({-0.955309868f,  -0.767211139f, -0.591495514f, -0.428163052f, -0.277213633f, -0.138647333f,
                   -0.0124641396f, 0.101335958f,  0.202752948f,  0.290037721f,  0.357924551f,  0.400935054f,
                   0.434680879f,   0.464005828f,  0.490981489f,  0.516424119f,  0.540928841f,  0.564891577f,
                   0.588432312f,   0.611689031f,  0.634753346f,  0.657529712f,  0.680111051f,  0.702445209f,
                   0.72480762f,    0.747179449f,  0.769510031f,  0.791819811f,  0.81411463f}),
    curve_through({-0.948108256f,   -0.760469079f, -0.585213006f, -0.422340065f, -0.271850199f, -0.133743435f,
                   -0.00801977143f, 0.105320789f,  0.20627825f,   0.295130789f,  0.362542659f,  0.404595405f,
                   0.437759995f,    0.466644228f,  0.493144721f,  0.518204808f,  0.542349577f,  0.565894425f,
                   0.589038014f,    0.611909568f,  0.634595096f,  0.657214284f,  0.679744124f,  0.702062726f,
                   0.724393129f,    0.746727824f,  0.769038916f,  0.791334808f,  0.813619912f}),
    curve_through({-0.946986318f,   -0.759418845f, -0.584234476f, -0.421433181f, -0.271015018f, -0.132979929f,
                   -0.00732796313f, 0.105940908f,  0.206826672f,  0.295329332f,  0.36260438f,   0.404776186f,
                   0.437914014f,    0.466775715f,  0.49326098f,   0.518309355f,  0.542444527f,  0.56598115f,
                   0.589117289f,    0.611981869f,  0.634660661f,  0.657211483f,  0.679673851f,  0.702074885f,
                   0.724433243f,    0.746761918f,  0.76906997f,   0.791363537f,  0.813647091f}),
};

// The order of `kCurves` is that of the bands: 0 to 6 have their own curve, and 7 and above share
// the eighth.
constexpr const LoudnessCurve& curve_of(uint32_t band) {
  return kCurves[std::min<size_t>(band, kCurves.size() - 1)];
}

// Added to the band levels, these flatten the spectrum of a typical broadband sound.
constexpr BandRow kBroadbandWeights = {
    -0.370923549f, -0.487483144f, -0.551299572f, -0.567911863f, -0.568413079f, -0.568834662f, -0.564867973f,
    -0.564741015f, -0.563797176f, -0.565798223f, -0.571263194f, -0.571953118f, -0.562659919f, -0.545890212f,
    -0.522706449f, -0.497576237f, -0.471816957f, -0.441309839f, -0.399577945f, -0.328195602f};

// The loudness of two bands heard together: twice as loud as one if they are equal.
float loudness_add(float a, float b) {
  // The distance at which the cubic below has fallen to almost zero, so the result has no audible
  // step where the weaker band stops counting. Equal bands gain 0.043, bands 0.1 apart gain 0.011:
  // 0.5 and 0.4 make 0.511.
  constexpr float kReach = 0.2854f;
  const float larger = std::max(a, b);
  const float distance = std::abs(a - b);
  const float excess = ((2.0396f - 2.9532f * distance) * distance - 0.4921f) * distance + 0.043f;
  return distance < kReach ? clamp_level(larger + excess) : larger;
}

// 13 dB below a mean that favours the strongest bands.
float masking_floor(const BandRow& weighted, uint32_t bands) {
  constexpr float kDepth = 0.09999999f;
  float lowest = 1;
  for (uint32_t band = 0; band < bands; ++band) lowest = std::min(lowest, weighted[band]);
  float sum = 0, weight_sum = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    // Squaring the height above the weakest band makes the strong ones dominate the mean. Weighted
    // levels of 0, 0.2 and 0.4 give (0.2 * 0.04 + 0.4 * 0.16) / 0.2 = 0.36, hence a floor of 0.26.
    const float height = weighted[band] - lowest;
    sum += weighted[band] * (height * height);
    weight_sum += height * height;
  }
  // If all the bands are equal, every height is zero and there is no mean to take. The silent
  // level then stands for no floor at all.
  return weight_sum > 0 ? std::max(sum / weight_sum - kDepth, kSilentLevel) : kSilentLevel;
}

}  // namespace

// `constinit` guarantees that the row is computed at compile time, so code that runs during static
// initialisation can already read it.
constinit const BandRow kLowestAudibleLevels = [] {
  BandRow levels{};
  for (uint32_t band = 0; band < kMaxBands; ++band) levels[band] = curve_of(band).first_level;
  return levels;
}();

BandRow volume_leveler_loudness_from_level(const BandRow& levels) {
  BandRow loudness;
  for (uint32_t band = 0; band < kMaxBands; ++band) loudness[band] = curve_of(band).loudness_at(levels[band]);
  return loudness;
}

// Undoes the conversion from level only above the start of a curve: all levels at or below it
// share one loudness and cannot be told apart again.
BandRow volume_leveler_level_from_loudness(const BandRow& loudness) {
  BandRow levels;
  for (uint32_t band = 0; band < kMaxBands; ++band) levels[band] = curve_of(band).level_at(loudness[band]);
  return levels;
}

BandRow volume_leveler_loudness_floor(const BandRow& levels, uint32_t bands) {
  const BandRow weighted = map_bands(std::plus(), levels, kBroadbandWeights);
  // Only the first `bands` bands shape the floor, though the lambda below is applied to the whole
  // row.
  const f32x4 floor = splat(masking_floor(weighted, bands));
  const auto raise = [&](f32x4 level, f32x4 weight) {
    // The comparison is made on weighted levels and the weight is taken off again, so a band above
    // the floor returns to its own level. A floor of -0.2 lifts band 0, with weight -0.371, to at
    // least 0.171, and band 4, with weight -0.568, to 0.368.
    const f32x4 raised = max4(level + weight, floor);
    // Where even the raised value is silent, the level is left alone: removing the negative weight
    // would turn silence into sound. The cap is needed because that same removal can lead past 1.
    return raised > kSilentLevel ? min4(raised - weight, splat(1)) : level;
  };
  return volume_leveler_loudness_from_level(map_bands(raise, levels, kBroadbandWeights));
}

float volume_leveler_loudness_sum(const BandRow& loudness, uint32_t bands) {
  float sum = -1;
  // The order of the bands matters slightly, as pairwise addition is not associative: 0.5, 0.2,
  // 0.2 stays at 0.5, while 0.2, 0.2, 0.5 comes to 0.501.
  for (uint32_t band = 0; band < bands; ++band) sum = loudness_add(sum, loudness[band]);
  return clamp_to_scale(sum + kLoudnessDoubling);  // two ears
}

}  // namespace mivo
