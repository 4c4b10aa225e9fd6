// Positions, directions and path lengths.
#include <algorithm>
#include <cmath>

#include "engine/spatial/binaural/source_model.h"

namespace mivo {
namespace {

// Below this a source has no usable direction. It also keeps `ear_distance` above zero for the
// divisions by it.
constexpr float kLeastDistance = 1e-6f;
constexpr Vector3 kAhead = {1, 0, 0};

float length(float x, float y, float z = 0) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

// The listener moves to the origin and the axes turn to front, left and up: x = 0 becomes left =
// 1, and x = 32767 becomes about -1.
Vector3 source_renderer_map_position(CubePosition position, const RoomScale& scale, bool warps) {
  float front = 1 - static_cast<float>(position.y) * 0x1p-14f;
  float left = 1 - static_cast<float>(position.x) * 0x1p-14f;
  float up = static_cast<float>(position.z) * 0x1p-15f;
  // `radius` is the half width of the square on which the point lies. A source straight above or
  // below has radius 0 and is left as it is, which also avoids a division by zero.
  if (const float radius = std::max(std::abs(front), std::abs(left)); warps && radius > 0) {
    // First the square onto its circle, then the cylinder onto its sphere.
    const float beyond_circle = length(front, left) / radius;
    // The top front left corner, about (1, 1, 1), is divided by 1.414 twice on the level and once
    // in height. It lands on (0.5, 0.5, 0.707), at distance 1.
    const float beyond_sphere = length(radius, up) / std::max(radius, std::abs(up));
    front /= beyond_circle * beyond_sphere;
    left /= beyond_circle * beyond_sphere;
    up /= beyond_sphere;
  }
  return {front * scale.front, left * scale.lateral, up * scale.height};
}

// The result refers to `scale` without copying it, so the scale must outlive it.
SourcePlace source_place(Vector3 position, const RoomScale& scale) {
  const auto [front, left, up] = position;
  const float distance = length(front, left, up), reference = scale.reference_distance;
  return {
      .scale = scale,
      .direction =
          distance > kLeastDistance ? Vector3{front / distance, left / distance, up / distance} : kAhead,
      .distance = distance,
      .ear_distance = std::max({distance, reference, kLeastDistance}),
      .directionality = distance < reference ? distance / reference : 1,
  };
}

// The constants take each term's mean, or its overlap with the first-order terms, out of it.
BasisVector direction_basis(Vector3 direction) {
  // The terms go by order from 0 to 5, 1 + 3 + 5 + 7 + 9 + 11 = 36 of them, and the tuning's
  // tables rely on this sequence. Higher powers of z are left out because zz = 1 - xx - yy, which
  // holds only for a direction of length 1.
  const auto [x, y, z] = direction;
  const float xx = x * x, yy = y * y, x4 = xx * xx, y4 = yy * yy, xxyy = xx * yy, xyz = x * y * z;
  // Over the sphere x4 averages 1/5 and xx averages 1/3. Their ratio is the 0.6 that takes x out
  // of its cube.
  constexpr float k1_3 = 1.0f / 3, k1_15 = 1.0f / 15, k3_7 = 3.0f / 7, k3_35 = 3.0f / 35, k1_35 = 1.0f / 35;
  // clang-format off
  return {1,
          x, y, z,
          xx - k1_3, x * y, x * z, yy - k1_3, y * z,
          (xx - 0.6f) * x, (xx - 0.2f) * y, (xx - 0.2f) * z, (yy - 0.2f) * x, xyz, (yy - 0.6f) * y,
          (yy - 0.2f) * z,
          x4 - 0.2f, xx * x * y, xx * x * z, xxyy - k1_15, x * xyz, x * yy * y, y * xyz, y4 - 0.2f, yy * y * z,
          (x4 - k3_7) * x, (x4 - k3_35) * y, (x4 - k3_35) * z, (xxyy - k3_35) * x, xx * xyz, (xxyy - k3_35) * y,
          (xxyy - k1_35) * z, (y4 - k3_35) * x, yy * xyz, (y4 - k3_7) * y, (y4 - k3_35) * z};
  // clang-format on
}

RoomScale room_scale_fit(const RoomShape& room, float reach, bool panned) {
  constexpr float kBoxDepth = 0.25f;
  constexpr float kLongestDiagonal = 0.24975f;  // scaled by 4, the cube's corners stay just inside 1
  constexpr float kRoomUnitMetres = 32;
  constexpr float kReferenceMetres = 0.1f;

  const float diagonal = length(room.lateral, room.height, kBoxDepth);
  const float fitting_scale = std::min(kLongestDiagonal / diagonal, 1.0f);

  // Sources stay inside the nearest wall.
  float clearance = 1;
  for (size_t axis = 0; axis < room.size.size(); ++axis)
    clearance = std::min(clearance, room.size[axis] / 2 - std::abs(room.listener[axis] / kRoomUnitMetres));
  const float widest = std::max({kBoxDepth * kBoxDepth, room.lateral, room.height});
  // A clearance of 0.125 caps this at 256 * 0.125 / 8 = 4 metres, the distance to that wall at 32
  // metres per unit. Panned modes take no account of the walls.
  const float metres = panned ? 4 * reach : 256 * std::min(clearance / 8, widest * reach);

  // A box too large for the positions' range is shrunk, and `stretch` makes up for it.
  const float shrink = metres < fitting_scale ? 1 : fitting_scale / metres;
  // With metres = 4 and a fitting scale of 0.5, shrink is 0.125, stretch is 8 and front is 0.5.
  const float front = std::min(metres, fitting_scale);
  RoomScale scale = {
      .bounds = {},
      .stretch = 1 / shrink,
      .inverse_stretch = shrink,
      .lateral = std::clamp(front * room.lateral / kBoxDepth, -1.0f, 1.0f),
      .height = std::clamp(front * room.height / kBoxDepth, -1.0f, 1.0f),
      .front = front,
      .reference_distance = kReferenceMetres * shrink,
  };
  for (size_t axis = 0; axis < room.size.size(); ++axis) {
    const float half = room.size[axis] / 2 * kRoomUnitMetres;
    // Walls as seen from the listener, the low end of each axis before the high end, shrunk like
    // the positions.
    scale.bounds[2 * axis] = std::max((-half - room.listener[axis]) * shrink, -1.0f);
    scale.bounds[2 * axis + 1] = std::min((half - room.listener[axis]) * shrink, 1.0f);
  }
  return scale;
}

}  // namespace mivo
