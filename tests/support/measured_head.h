// A real head to listen through: the horizon of the MIT KEMAR measurements at 48 kHz, equalised to the
// diffuse field. tools/measured_head.py makes the extract.
#pragma once

#include "tests/support/ear_cues.h"
#include "tests/support/signals.h"

namespace test {

// The impulse responses of the left and the right ear. Azimuths are in degrees, multiples of 5, and
// positive to the left.
Audio head_response(int azimuth);

// The two ear signals when `left` and `right` play from speakers at `azimuth` and its mirror image.
Audio at_ears(Samples left, Samples right, int azimuth);

// How much louder the left ear hears them than the right. Here an azimuth may lie between two measured
// ones, whose responses are then blended: good to 3 kHz, as they differ by a sample of delay.
double ear_level_difference_db(Samples left, Samples right, int azimuth);

// The cues of every measured direction in the left half of the sphere, from tools/renderer_tuning.py.
struct MeasuredDirection {
  double azimuth, elevation;
  EarCues cues;
};
std::vector<MeasuredDirection> measured_directions();

// What the headphone tuning gives an ear in the diffuse field: half of the power, less its trim.
inline constexpr double kHeadphoneEarDb = -3.01 - 1.7;

}  // namespace test
