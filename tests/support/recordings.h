// Real recordings, from the Debian packages alsa-utils and asterisk-moh-opsound-wav.
#pragma once

#include "tests/support/signals.h"

namespace test {

// A woman naming eight loudspeaker positions: 11 s, repeated as needed. At any rate but the recording's 48
// kHz it is resampled linearly, which keeps the spectrum only roughly above 8 kHz.
Signal recorded_speech(double level_db, size_t frames, double rate);

// One of five pieces of popular music, from 30 s in and for 30 s at most. They are recorded at 8 kHz.
inline constexpr size_t kRecordedPieces = 5;
Signal recorded_music(size_t piece, double level_db, size_t frames, double rate);

}  // namespace test
