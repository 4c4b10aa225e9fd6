/*
 * Turns three head angles into one rotation matrix: three rotations are multiplied as floats and
 * rounded to Q14 once, at the end. head_orientation_update keeps the angles and their matrix in
 * step.
 */
#include "engine/core/head_orientation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/base/acoustics.h"

namespace mivo {
namespace {

using Matrix = std::array<float, 9>;

// Angles beyond half a turn are cut, not wrapped: 200 degrees, given as 25600, becomes 23040 and
// not -160 degrees.
CosSin turn_from_angle(int32_t angle) {
  constexpr int32_t kHalfTurn = 180 * kAngleUnitsPerDegree;
  return cos_sin_of(std::clamp(angle, -kHalfTurn, kHalfTurn));
}

Matrix product(const Matrix& a, const Matrix& b) {
  Matrix result;
  for (size_t row = 0; row < 3; ++row) {
    const float* left = &a[3 * row];
    for (size_t column = 0; column < 3; ++column) {
      result[3 * row + column] = (left[1] * b[3 + column] + left[0] * b[column]) + left[2] * b[6 + column];
    }
  }
  return result;
}

}  // namespace

void head_rotation_matrix(const int32_t angles[3], int32_t matrix[9]) {
  const CosSin yaw = turn_from_angle(angles[0]), pitch = turn_from_angle(angles[1]),
               roll = turn_from_angle(angles[2]);
  const Matrix about_vertical = {yaw.cos, yaw.sin, 0, -yaw.sin, yaw.cos, 0, 0, 0, 1};
  const Matrix about_ears = {pitch.cos, 0, -pitch.sin, 0, 1, 0, pitch.sin, 0, pitch.cos};
  const Matrix about_nose = {1, 0, 0, 0, roll.cos, -roll.sin, 0, roll.sin, roll.cos};
  // Rotations do not commute, so the order of the factors is part of the result. Yaw alone at 90
  // degrees gives a first row of 0, 16384, 0.
  const Matrix rotation = product(product(about_vertical, about_ears), about_nose);
  for (size_t i = 0; i < rotation.size(); ++i)
    matrix[i] = static_cast<int32_t>(std::lrint(rotation[i] * kRotationUnit));
}

void head_orientation_update(head_orientation_s* head, const int32_t* angles) {
  if (!angles) {
    *head = {};
  } else if (!std::equal(head->angles.begin(), head->angles.end(), angles)) {
    // Stores the angles as given, before any limiting, because the next call compares them with
    // the caller's raw values.
    std::copy_n(angles, head->angles.size(), head->angles.begin());
    head_rotation_matrix(angles, head->rotation.data());
  }
}

}  // namespace mivo
