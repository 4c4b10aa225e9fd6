/*
 * Looks up a change of volume in a table of loudness changes and interpolates between its points,
 * with fixed results beyond both ends.
 */
#include "engine/dynamics/leveler/volume_modeler.h"

#include <array>

#include "engine/dynamics/leveler/band_record.h"

namespace mivo {
namespace {

// From -102 dB to +30 dB. The end segments go on for one more step.
constexpr float kStep = level_from_db(6);
constexpr int32_t kUnityPoint = 17;
constexpr std::array kLoudnessChange = {
    -0.996738732f, -0.862772107f,  -0.739004076f,  -0.625635803f,  -0.522592306f,  -0.429481715f,
    -0.347648412f, -0.281503856f,  -0.233794317f,  -0.196710914f,  -0.165964097f,  -0.138583794f,
    -0.113421753f, -0.0894635692f, -0.0663716719f, -0.0438906215f, -0.0218151025f, 0.0f,
    0.0216491204f, 0.043200545f,   0.0646901801f,  0.0861299485f,  0.107521147f};

}  // namespace

float volume_modeler_map(float volume) {
  if (volume <= level_from_db(-108)) return -1;
  if (volume >= level_from_db(36)) return 1;
  const float steps = volume * (1 / kStep);
  // Segment 17 starts at 0 dB. At -19.5 dB `steps` is -3.25 and the segment 13, so the result lies
  // 0.75 of the way from -0.0895 to -0.0664, at about -0.072. Clamping the segment keeps `segment
  // + 1` inside the table.
  const int32_t segment = std::clamp(static_cast<int32_t>(std::floor(steps)) + kUnityPoint, 0,
                                     static_cast<int32_t>(kLoudnessChange.size()) - 2);
  const float rise = kLoudnessChange[segment + 1] - kLoudnessChange[segment];
  return clamp_to_scale(kLoudnessChange[segment] +
                        (steps - static_cast<float>(segment - kUnityPoint)) * rise);
}

}  // namespace mivo
