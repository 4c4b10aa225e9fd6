#include "apo/portable/mix_matrix_table.h"

#include "engine/mivo_vr.h"

namespace {

// Q14 gains.
constexpr int32_t kFull = 16384;
constexpr int32_t k80Percent = 13107;
constexpr int32_t kMinus3Db = 11583;
constexpr int32_t k60Percent = 9830;
constexpr int32_t kHalf = 8192;

// A mode with fewer channels reads only the first rows.
constexpr int32_t kToStereo[] = {
    kFull,     0,          // left
    0,         kFull,      // right
    kMinus3Db, kMinus3Db,  // centre
    kHalf,     kHalf,      // LFE
    kFull,     0,          // left surround
    0,         kFull,      // right surround
    kFull,     0,          // left back
    0,         kFull,      // right back
    kFull,     0,          // left front height
    0,         kFull,      // right front height
    kFull,     0,          // left back height
    0,         kFull,      // right back height
};

constexpr int32_t kPairsToQuad[] = {
    kFull,     0,         0,     0,      // left
    0,         kFull,     0,     0,      // right
    kMinus3Db, kMinus3Db, 0,     0,      // centre
    kHalf,     kHalf,     0,     0,      // LFE
    0,         0,         kFull, 0,      // left surround
    0,         0,         0,     kFull,  // right surround
    kFull,     0,         0,     0,      // left height
    0,         kFull,     0,     0,      // right height
};

constexpr int32_t kAdvancedToQuad[] = {
    k60Percent, 0,          k80Percent, 0,           // left
    0,          k60Percent, 0,          k80Percent,  // right
    kHalf,      kHalf,      kHalf,      kHalf,       // centre
    kHalf,      kHalf,      kHalf,      kHalf,       // LFE
    k60Percent, 0,          k80Percent, 0,           // left surround
    0,          k60Percent, 0,          k80Percent,  // right surround
    k60Percent, 0,          k80Percent, 0,           // left back
    0,          k60Percent, 0,          k80Percent,  // right back
    kFull,      0,          0,          0,           // left front height
    0,          kFull,      0,          0,           // right front height
    kFull,      0,          0,          0,           // left back height
    0,          kFull,      0,          0,           // right back height
};

constexpr int32_t kPairsToSix[] = {
    kFull,     0,         0,     0,     0,     0,      // left
    0,         kFull,     0,     0,     0,     0,      // right
    kMinus3Db, kMinus3Db, 0,     0,     0,     0,      // centre
    kHalf,     kHalf,     0,     0,     0,     0,      // LFE
    0,         0,         kFull, 0,     0,     0,      // left surround
    0,         0,         0,     kFull, 0,     0,      // right surround
    0,         0,         0,     0,     kFull, 0,      // left height
    0,         0,         0,     0,     0,     kFull,  // right height
};

constexpr int32_t kAdvancedToSix[] = {
    kFull,     0,         0,     0,     0,         0,          // left
    0,         kFull,     0,     0,     0,         0,          // right
    0,         0,         kFull, 0,     0,         0,          // centre
    0,         0,         0,     kFull, 0,         0,          // LFE
    0,         0,         0,     0,     kMinus3Db, 0,          // left surround
    0,         0,         0,     0,     0,         kMinus3Db,  // right surround
    0,         0,         0,     0,     kHalf,     0,          // left back
    0,         0,         0,     0,     0,         kHalf,      // right back
    kMinus3Db, 0,         0,     0,     0,         0,          // left front height
    0,         kMinus3Db, 0,     0,     0,         0,          // right front height
    0,         0,         0,     0,     kHalf,     0,          // left back height
    0,         0,         0,     0,     0,         kHalf,      // right back height
};

constexpr int32_t kAdvancedToEight[] = {
    kFull,     0,         0,     0,     0,     0,     0,         0,          // left
    0,         kFull,     0,     0,     0,     0,     0,         0,          // right
    0,         0,         kFull, 0,     0,     0,     0,         0,          // centre
    0,         0,         0,     kFull, 0,     0,     0,         0,          // LFE
    0,         0,         0,     0,     kFull, 0,     0,         0,          // left surround
    0,         0,         0,     0,     0,     kFull, 0,         0,          // right surround
    0,         0,         0,     0,     0,     0,     kMinus3Db, 0,          // left back
    0,         0,         0,     0,     0,     0,     0,         kMinus3Db,  // right back
    kMinus3Db, 0,         0,     0,     0,     0,     0,         0,          // left front height
    0,         kMinus3Db, 0,     0,     0,     0,     0,         0,          // right front height
    0,         0,         0,     0,     0,     0,     kMinus3Db, 0,          // left back height
    0,         0,         0,     0,     0,     0,     0,         kMinus3Db,  // right back height
};

struct Fold {
  uint32_t mode;
  const int32_t* matrix;
};

// What each kind of mode becomes on so many outputs.
struct Layout {
  uint32_t channels;
  const int32_t* advancedSpeakers;
  const int32_t* speakerPairs;  // null: the pairs with heights fill the outputs as they are
  Fold other;
};

constexpr Layout kLayouts[] = {
    {2, kToStereo, kToStereo, {MIVO_VR_MODE_STEREO, nullptr}},
    {4, kAdvancedToQuad, kPairsToQuad, {MIVO_VR_MODE_5_1, kPairsToQuad}},
    {6, kAdvancedToSix, kPairsToSix, {MIVO_VR_MODE_5_1, nullptr}},
    {8, kAdvancedToEight, nullptr, {MIVO_VR_MODE_7_1, nullptr}},
};

Fold DefaultFold(uint32_t mode, uint32_t channels) {
  for (const Layout& layout : kLayouts) {
    if (layout.channels != channels) continue;
    if (mode == MIVO_VR_MODE_ADVANCED_SPEAKERS) return {mode, layout.advancedSpeakers};
    if (mode != MIVO_VR_MODE_SPEAKER_PAIRS && mode != MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS) return layout.other;
    return layout.speakerPairs ? Fold{mode, layout.speakerPairs}
                               : Fold{MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS, nullptr};
  }
  return {channels == 1 ? MIVO_VR_MODE_MONO : MIVO_VR_MODE_STEREO, nullptr};
}

}  // namespace

uint32_t GetMixMatrixTable(uint32_t mode, uint32_t channels, const int32_t** matrix) {
  const Fold fold = DefaultFold(mode, channels);
  *matrix = fold.matrix;
  return fold.mode;
}
