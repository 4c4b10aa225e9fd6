#include "tests/support/recordings.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace test {
namespace {

constexpr double kRecordedRate = 48000;

// These files are 16-bit mono behind the plain header.
void append_recording(const std::string& name, Signal& to) {
  constexpr int kHeaderBytes = 44;
  std::ifstream file("/usr/share/sounds/alsa/" + name + ".wav", std::ios::binary);
  if (!file.seekg(kHeaderBytes))
    throw std::runtime_error("cannot read " + name + ".wav: is alsa-utils installed?");
  for (int16_t sample; file.read(reinterpret_cast<char*>(&sample), sizeof sample);)
    to.push_back(sample / 32768.0f);
}

}  // namespace

Signal recorded_speech(double level_db, size_t frames, double rate) {
  Signal words;
  for (const char* name : {"Front_Left", "Front_Center", "Front_Right", "Side_Left", "Side_Right",
                           "Rear_Left", "Rear_Center", "Rear_Right"}) {
    append_recording(name, words);
  }
  const double gain = amplitude_from_db(level_db - rms_db(words));
  Signal speech(frames);
  for (size_t frame = 0; frame < frames; ++frame) {
    const double position = frame * kRecordedRate / rate;
    const auto before = static_cast<size_t>(position);
    const double a = words[before % words.size()], b = words[(before + 1) % words.size()];
    speech[frame] = static_cast<float>(gain * (a + (position - before) * (b - a)));
  }
  return speech;
}

}  // namespace test
