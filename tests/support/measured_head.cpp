/*
 * Reads head responses and cues from files, and plays a pair of signals through the responses to
 * get what each ear hears. Only left-ear responses are stored, so the mirrored azimuth supplies
 * the right ear.
 */
#include "tests/support/measured_head.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace test {
namespace {

constexpr int kStepDegrees = 5;
constexpr size_t kTaps = 256;
constexpr float kUnity = 8192;

// The file holds the left ear alone, as little-endian words: the head is symmetric.
Signal left_ear_response(int azimuth) {
  std::array<int16_t, kTaps> words;
  std::ifstream file(source_path("tests/support/measured_head.pcm"), std::ios::binary);
  // Azimuths wrap into 0 to 359 first: -30 becomes 330, which is record 66 at byte 33792.
  file.seekg((azimuth % 360 + 360) % 360 / kStepDegrees * static_cast<std::streamoff>(sizeof words));
  file.read(reinterpret_cast<char*>(words.data()), sizeof words);
  if (!file || azimuth % kStepDegrees != 0) throw std::runtime_error("no measurement for this azimuth");
  Signal response;
  for (int16_t word : words) response.push_back(word / kUnity);
  return response;
}

// Adds to what `sum` already holds and drops the tail beyond its end. `signal` must be at least as
// long as `sum`.
void add_convolved(Signal& sum, Samples signal, const Signal& response) {
  for (size_t tap = 0; tap < response.size(); ++tap) {
    for (size_t frame = tap; frame < sum.size(); ++frame) sum[frame] += response[tap] * signal[frame - tap];
  }
}

}  // namespace

Audio head_response(int azimuth) { return {left_ear_response(azimuth), left_ear_response(-azimuth)}; }

Audio at_ears(Samples left, Samples right, int azimuth) {
  const Audio response = head_response(azimuth);
  Audio ears(2, Signal(left.size()));
  for (size_t ear = 0; ear < 2; ++ear) {
    add_convolved(ears[ear], left, response[ear]);
    // The right speaker stands at the mirror image, so each ear hears it through the other ear's
    // response.
    add_convolved(ears[ear], right, response[1 - ear]);
  }
  return ears;
}

double ear_level_difference_db(Samples left, Samples right, int azimuth) {
  const int past = azimuth % kStepDegrees;
  Audio ears = at_ears(left, right, azimuth - past);
  if (past != 0) {
    const Audio wider = at_ears(left, right, azimuth - past + kStepDegrees);
    // For 32 degrees, 30 and 35 are blended with a share of 0.4. Blending the ear signals equals
    // blending the responses, as convolution is linear.
    const float share = static_cast<float>(past) / kStepDegrees;
    for (size_t ear = 0; ear < 2; ++ear) {
      for (size_t frame = 0; frame < left.size(); ++frame)
        ears[ear][frame] += share * (wider[ear][frame] - ears[ear][frame]);
    }
  }
  return rms_db(ears[0]) - rms_db(ears[1]);
}

std::vector<MeasuredDirection> measured_directions() {
  std::ifstream file(source_path("tests/support/measured_cues.txt"));
  std::string heading;
  std::getline(file, heading);
  std::vector<MeasuredDirection> directions;
  for (MeasuredDirection row; file >> row.azimuth >> row.elevation >> row.cues.right_lag_us;) {
    // The left ear's five levels come first, then the right ear's, in the order of `kCueOctaves`.
    for (auto& ear : row.cues.levels_db)
      for (double& level : ear) file >> level;
    directions.push_back(row);
  }
  return directions;
}

}  // namespace test
