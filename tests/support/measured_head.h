// A real head to listen through: the horizon of the MIT KEMAR measurements at 48 kHz, equalised to the
// diffuse field. tools/measured_head.py makes the extract.
#pragma once

#include "tests/support/signals.h"

namespace test {

// The impulse responses of the left and the right ear. Azimuths are in degrees, multiples of 5, and
// positive to the left.
Audio head_response(int azimuth);

// The two ear signals when `left` and `right` play from speakers at `azimuth` and its mirror image.
Audio at_ears(Samples left, Samples right, int azimuth);

}  // namespace test
