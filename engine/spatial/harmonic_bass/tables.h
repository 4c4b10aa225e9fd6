// Made by tools/harmonic_bass_tables.py. Change the generator, not this file.
#pragma once

#include <array>

namespace mivo {

// One value per slot, the oldest first.
inline constexpr std::array<float, 64> kBassAnalysisWindow = {
    0.0103f,    0.009549091f, 0.007334018f, 0.003765853f, -0.0009764804f, -0.006655182f, -0.0129855f,
    -0.01965f,  -0.0263145f,  -0.03264482f, -0.03832352f, -0.04306585f,   -0.04663402f,  -0.04884909f,
    -0.0496f,   -0.04567883f, -0.03396129f, -0.01458476f, 0.01222359f,    0.04614945f,   0.08679508f,
    0.1336839f, 0.1862663f,   0.2439257f,   0.3059861f,   0.3717199f,     0.4403565f,    0.5110911f,
    0.5830945f, 0.6555225f,   0.7275259f,   0.7982605f,   0.8668971f,     0.9326309f,    0.9946913f,
    1.052351f,  1.104933f,    1.151822f,    1.192468f,    1.226393f,      1.253202f,     1.272578f,
    1.284296f,  1.288217f,    1.28245f,     1.265253f,    1.236933f,      1.197998f,     1.149145f,
    1.091249f,  1.025346f,    0.952616f,    0.874362f,    0.7919851f,     0.7069602f,    0.6208099f,
    0.5350767f, 0.451296f,    0.3709678f,   0.2955305f,   0.226335f,      0.1646204f,    0.1114916f,
    0.0679f};

// From the centre of QMF band 0 to that of band 1: band 0's share.
inline constexpr std::array<float, 16> kBassLowerBandWeights = {
    0.99971f,  1.00028f,   1.001101f,  0.9996623f, 0.9919234f, 0.972111f,  0.9332294f,  0.8692766f,
    0.778402f, 0.6648441f, 0.5381064f, 0.4097435f, 0.2897126f, 0.1843905f, 0.09690286f, 0.028536f};

// Band 1's share of the same bins.
inline constexpr std::array<float, 16> kBassUpperBandWeights = {
    0.006347f,  0.05328608f, 0.1187879f, 0.2026091f, 0.3035174f, 0.4185181f, 0.5415017f, 0.6629281f,
    0.7717271f, 0.8587934f,  0.920066f,  0.9573183f, 0.9763003f, 0.983715f,  0.9850931f, 0.984307f};

}  // namespace mivo
