// Real recordings, from the Debian package alsa-utils.
#pragma once

#include "tests/support/signals.h"

namespace test {

// A woman naming eight loudspeaker positions: 11 s, repeated as needed. At any rate but the recording's 48
// kHz it is resampled linearly, which keeps the spectrum only roughly above 8 kHz.
Signal recorded_speech(double level_db, size_t frames, double rate);

}  // namespace test
