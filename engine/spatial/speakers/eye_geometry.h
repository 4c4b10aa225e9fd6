// Where the speakers stand for a listener whose eyes are tracked. Of the coordinates only x counts; it is in
// centimetres and grows toward the left speaker.
#pragma once

#include <array>
#include <cstdint>

namespace mivo {

struct head_model_geometry_s;

struct eye_geometry_s {
  int32_t centre = 0;  // between the eyes, at the last valid position
  int32_t distance = 40;
  std::array<int32_t, 2> angles = {21, 21};  // degrees, of the left and the right speaker
};

// Once per block. The angles follow the listener at a bounded speed.
void eye_geometry_update(eye_geometry_s* eyes, int32_t left_x, int32_t right_x);

// The gains for the left and the right speaker that make up for their distances, at unit power.
std::array<float, 2> eye_geometry_balance(const eye_geometry_s& eyes);

// What the head model designs for; the virtual angle is left at 0.
head_model_geometry_s eye_geometry_speakers(const eye_geometry_s& eyes);

}  // namespace mivo
