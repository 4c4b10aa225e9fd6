#include "engine/spatial/speakers/eye_geometry.h"

#include <cmath>

#include "engine/spatial/speakers/head_model.h"

namespace mivo {
namespace {

constexpr int32_t kNoPosition = -999;
constexpr int32_t kTrackedDistance = 60;  // cm
constexpr int32_t kSpeakerOffset = 16;    // cm from the middle
constexpr int32_t kAngleGrid = 5;         // degrees: small movements cause no new design
constexpr int32_t kMostStep = 2;          // degrees per block

// The balance assumes a wider pair than the angles do.
constexpr int32_t kBalanceOffset = 40;                   // cm
constexpr float kBalanceDistanceSquared = 0.359999955f;  // square metres

// By a rational approximation of the arc tangent, which turns back toward 0 far to the side.
int32_t speaker_angle(int32_t aside, int32_t distance) {
  constexpr int32_t kWholeDegreesPerRadian = 57;
  const float tangent = static_cast<float>(aside) * static_cast<float>(1.0 / distance);
  const float radians = tangent / (tangent * tangent * 0.28125f + 1);
  const auto degrees = static_cast<int32_t>(double{radians} * kWholeDegreesPerRadian);
  return (degrees + kAngleGrid / 2) / kAngleGrid * kAngleGrid;
}

}  // namespace

void eye_geometry_update(eye_geometry_s* eyes, int32_t left_x, int32_t right_x) {
  if (left_x != kNoPosition) {
    eyes->centre = (left_x + right_x) / 2;
    eyes->distance = kTrackedDistance;
  }
  const auto follow = [&](int32_t& angle, int32_t aside) {
    angle = std::clamp(speaker_angle(aside, eyes->distance), angle - kMostStep, angle + kMostStep);
  };
  follow(eyes->angles[kLeft], kSpeakerOffset - eyes->centre);
  follow(eyes->angles[kRight], kSpeakerOffset + eyes->centre);
}

std::array<float, 2> eye_geometry_balance(const eye_geometry_s& eyes) {
  const auto distance_squared = [](int32_t aside_cm) {
    const float aside = static_cast<float>(aside_cm) * 0.01f;
    return aside * aside + kBalanceDistanceSquared;
  };
  const float left = distance_squared(eyes.centre - kBalanceOffset);
  const float right = distance_squared(eyes.centre + kBalanceOffset);
  const float both = std::sqrt(left + right);
  return {std::sqrt(left) / both, std::sqrt(right) / both};
}

head_model_geometry_s eye_geometry_speakers(const eye_geometry_s& eyes) {
  // The nearer speaker needs the lower gain, and arrives the louder.
  const auto [left, right] = eye_geometry_balance(eyes);
  return {0,
          eyes.angles,
          {right, left},
          eyes.centre > kSpeakerOffset    ? ListenerPosition::kBeyondLeft
          : eyes.centre < -kSpeakerOffset ? ListenerPosition::kBeyondRight
                                          : ListenerPosition::kBetween};
}

}  // namespace mivo
