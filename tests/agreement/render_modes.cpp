// Shows that two processors render the same audio, in every output mode and with every module at work:
//
//   x86-64/render_modes write | arm64/render_modes compare
#include <cstdio>
#include <string_view>

#include "tests/support/fullest_chain.h"
#include "tests/support/tuning.h"

namespace {

// The raw stream carries no mode numbers or lengths, so the writing and the comparing build must
// share this list, its order and kSeconds.
constexpr uint32_t kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};
constexpr double kSeconds = 1.5;
constexpr double kMostDifferenceDb = -80;
constexpr double kLeastLevelDb = -60;

// The output's channels, one after the other.
test::Signal render(uint32_t mode) {
  const bool headphones = mode == MIVO_VR_MODE_HEADPHONES || mode == MIVO_VR_MODE_HEADPHONES_HEIGHTS;
  mivo_vr_init_info_s info =
      test::with_every_module(headphones ? test::headphone_info() : test::speaker_info());
  info.extended_bed = mode == MIVO_VR_MODE_ADVANCED_SPEAKERS;
  test::Engine engine(info);
  test::enable_every_module(engine);
  test::set_any_mode(engine, mode);

  // Stereo takes the upmixer's road, and 5.1 the downmixes'.
  test::Signal samples;
  for (uint32_t channels : {2, 6}) {
    test::Audio input = test::programme(channels);
    // Cuts the programme, or pads it with zeros, to the same length for both layouts.
    for (test::Signal& channel : input) channel.resize(engine.frames(kSeconds));
    for (const test::Signal& channel : engine.run(input))
      samples.insert(samples.end(), channel.begin(), channel.end());
  }
  return samples;
}

bool write(uint32_t mode) {
  const test::Signal samples = render(mode);
  return std::fwrite(samples.data(), sizeof(float), samples.size(), stdout) == samples.size();
}

bool compare(uint32_t mode) {
  const test::Signal ours = render(mode);
  // Holds the other processor's samples first, and the difference only after the subtraction
  // below.
  test::Signal difference(ours.size());
  if (std::fread(difference.data(), sizeof(float), ours.size(), stdin) != ours.size()) {
    std::printf("mode %2u: the other rendering is missing\n", mode);
    return false;
  }
  for (size_t i = 0; i < ours.size(); ++i) difference[i] -= ours[i];

  // Relative to this rendering's own level: at -20 dBFS, a difference of -105 dBFS gives -85 dB
  // and passes, while one of -95 gives -75 and fails.
  const double level = test::rms_db(ours), relative = test::rms_db(difference) - level;
  std::printf("mode %2u: level %.1f dBFS, difference %.1f dB\n", mode, level, relative);
  // The floor on the level keeps two silent renderings from passing as equal. A NaN in either
  // measure fails too, as its comparisons are false.
  return level > kLeastLevelDb && relative <= kMostDifferenceDb;
}

}  // namespace

int main(int count, char** arguments) {
  const auto step = count == 2 && std::string_view(arguments[1]) == "write" ? write : compare;
  bool good = true;
  // The step stands before `good` so that it runs even after a failure: each comparison must take
  // its own samples from stdin, or the next mode would read them.
  for (uint32_t mode : kModes) good = step(mode) && good;
  return good ? 0 : 1;
}
