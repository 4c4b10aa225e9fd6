/*
 * Turns recorded sound files into signals of a wanted length, rate and RMS level. Samples are
 * first gathered from disk into one signal, which is then scaled and resampled, starting over when
 * it runs out. Nothing is cached, so each call reads its files again, and a file that cannot be
 * opened ends in an exception.
 */
#include "tests/support/recordings.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace test {
namespace {

// These files are 16-bit mono behind the plain header.
void append_recording(const std::string& path, Signal& to, size_t first = 0, size_t most = SIZE_MAX) {
  constexpr size_t kHeaderBytes = 44;
  std::ifstream file(path, std::ios::binary);
  // `first` counts samples, so 240000 seeks to byte 480044. Seeking fails on a file that did not
  // open, so this test covers that too.
  if (!file.seekg(static_cast<std::streamoff>(kHeaderBytes + first * sizeof(int16_t))))
    throw std::runtime_error("cannot read " + path + ": scripts/test installs its package");
  for (int16_t sample; most-- > 0 && file.read(reinterpret_cast<char*>(&sample), sizeof sample);)
    to.push_back(sample / 32768.0f);
}

// `step` is the recording's rate over the result's.
Signal play(const Signal& recording, double step, double level_db, size_t frames) {
  // The level is that of the whole recording, not of the frames played.
  const double gain = amplitude_from_db(level_db - rms_db(recording));
  Signal played(frames);
  for (size_t frame = 0; frame < frames; ++frame) {
    const double position = frame * step;
    const auto before = static_cast<size_t>(position);
    // The modulo joins the end to the start and needs a non-empty recording. With a step of 1/6,
    // frame 9 lies at 1.5, halfway between samples 1 and 2.
    const double a = recording[before % recording.size()], b = recording[(before + 1) % recording.size()];
    played[frame] = static_cast<float>(gain * (a + (position - before) * (b - a)));
  }
  return played;
}

}  // namespace

Signal recorded_speech(double level_db, size_t frames, double rate) {
  constexpr double kRecordedRate = 48000;
  Signal words;
  for (const std::string name : {"Front_Left", "Front_Center", "Front_Right", "Side_Left", "Side_Right",
                                 "Rear_Left", "Rear_Center", "Rear_Right"}) {
    append_recording(VELMAR_MACHINE_ROOT "/usr/share/sounds/alsa/" + name + ".wav", words);
  }
  return play(words, kRecordedRate / rate, level_db, frames);
}

Signal recorded_music(size_t piece, double level_db, size_t frames, double rate) {
  constexpr size_t kRecordedRate = 8000;
  const std::string names[kRecordedPieces] = {"macroform-cold_day", "macroform-robot_dity",
                                              "macroform-the_simplicity", "manolo_camp-morning_coffee",
                                              "reno_project-system"};
  const double step = kRecordedRate / rate;
  Signal music;
  // Two extra samples cover rounding down and the right-hand neighbour of the last frame. `piece`
  // is not checked and must be below kRecordedPieces.
  append_recording(VELMAR_MACHINE_ROOT "/usr/share/asterisk/moh/" + names[piece] + ".wav", music,
                   30 * kRecordedRate, static_cast<size_t>(frames * step) + 2);
  return play(music, step, level_db, frames);
}

}  // namespace test
