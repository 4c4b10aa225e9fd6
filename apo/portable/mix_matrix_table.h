// The output modes and mix matrices that apply when no property gives a usable one.
#pragma once

#include <cstdint>

// The mode that serves `channels` outputs, which is `mode` itself where a matrix for it is built in.
// `matrix` becomes null, or rows of `channels` Q14 gains, at least one for each channel of that mode.
// Counts other than 1, 2, 4, 6 and 8 have no entry and get plain stereo.
uint32_t GetMixMatrixTable(uint32_t mode, uint32_t channels, const int32_t** matrix);
