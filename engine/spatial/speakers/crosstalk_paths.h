// Made by tools/crosstalk_paths.py. Change the generator, not this file.
#pragma once

namespace mivo {

// In cycles per sample: where the canceller's head model places bins 0 and 1, which the sub-band tables give
// one centre.
inline constexpr float kCancellerBin0Frequency = 0.00296113717f;
inline constexpr float kCancellerBin1Frequency = 0.00149234967f;

// Where the ear paths take their phase from, as a share of the near ear's lead on the head's centre.
inline constexpr float kCancellerPhaseCentre = 1.05003996f;

}  // namespace mivo
