// The listener's head orientation as a rotation matrix for the headphone renderer.
#pragma once

#include <array>
#include <cstdint>

namespace mivo {

inline constexpr int32_t kRotationUnit = 1 << 14;

struct head_orientation_s {
  std::array<int32_t, 3> angles{};  // yaw, pitch and roll as last given, 1/128 degree
  std::array<int32_t, 9> rotation = {kRotationUnit, 0, 0, 0, kRotationUnit, 0, 0, 0,
                                     kRotationUnit};  // Q14, by rows
};

// The product of the yaw, pitch and roll rotations. Each angle is limited to +-180 degrees.
void head_rotation_matrix(const int32_t angles[3], int32_t matrix[9]);

// Null means straight ahead. The matrix is computed only when an angle changes.
void head_orientation_update(head_orientation_s* head, const int32_t* angles);

}  // namespace mivo
