// The engine against itself: silence against sound, the dearest block against its duration, and how the
// cost grows with channels, objects and rate.
#include <algorithm>
#include <chrono>

#include "bench/comparison.h"
#include "bench/workload.h"
#include "tests/support/object_scene.h"
#include "tests/support/tuning.h"

namespace bench {
namespace {

// Every module that can run at once, so that each recursive state gets the chance to decay into denormals.
Setup fullest_chain() {
  const auto configure = [](test::Engine& engine) {
    test::enable_every_module(engine);
    engine.set_mode(MIVO_VR_MODE_HEADPHONES_HEIGHTS);
  };
  return {test::with_every_module(test::headphone_info()), configure};
}

double silence_after_sound(double seconds) {
  const Setup setup = fullest_chain();
  test::Engine engine(setup.info);
  setup.configure(engine);
  Player(engine, programme(2)).play(5);
  return Player(engine, test::Audio(2, test::Signal(engine.block()))).play(seconds);
}

// The time of each block of a run that goes through every output mode from every input layout, while the
// listener moves and the speakers' angles change.
std::vector<double> block_times(const mivo_vr_init_info_s& info, std::initializer_list<uint32_t> modes) {
  constexpr int kBlocksPerCase = 48;
  test::Engine engine(test::with_every_module(info));
  test::enable_every_module(engine);
  std::vector<double> times;
  for (uint32_t channels : {2, 6, 8, 10}) {
    Player player(engine, programme(channels));
    for (uint32_t mode : modes) {
      test::set_any_mode(engine, mode);
      for (int block = 0; block < kBlocksPerCase; ++block) {
        const int32_t eyes[] = {block - 17, 0, 0, block - 23, 0, 0};
        const int32_t head[] = {100 * block, 0, 0};
        engine.call.head_orientation = head;
        mivo_vr_eyes_coordinates_set(engine, 6, eyes);
        mivo_vr_eyes_tracking_enable_set(engine, block >= kBlocksPerCase / 2);
        mivo_vr_listener_z_distance_set(engine, 100 + block);
        for (auto set_angle :
             {mivo_vr_virtualizer_front_speaker_angle_set, mivo_vr_virtualizer_surround_speaker_angle_set,
              mivo_vr_virtualizer_height_speaker_angle_set}) {
          set_angle(engine, 5 + block / 4);
        }
        const auto start = std::chrono::steady_clock::now();
        player.play_block();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
    }
  }
  return times;
}

// Each block counts with its best time over the repeats.
double dearest_block(const mivo_vr_init_info_s& info, std::initializer_list<uint32_t> modes) {
  std::vector<double> best = block_times(info, modes);
  for (int repeat = 0; repeat < 2; ++repeat) {
    std::ranges::transform(best, block_times(info, modes), best.begin(),
                           [](double a, double b) { return std::min(a, b); });
  }
  return std::ranges::max(best);
}

double dearest_block_of_all() {
  mivo_vr_init_info_s advanced = test::speaker_info();
  advanced.extended_bed = 1;
  return std::max({dearest_block(test::headphone_info(), {0, 8, 1, 9, 2, 3, 4, 5, 6, 7}),
                   dearest_block(test::speaker_info(), {10, 12, 1, 11, 13}),
                   dearest_block(advanced, {15, 1})});
}

// Objects spread round the listener and up to the ceiling, rendered for headphones.
double objects_cost(uint32_t objects, double seconds) {
  test::ObjectScene scene(objects);
  for (uint32_t i = 0; i < objects; ++i) scene.place_on_circle(i, (i + 0.3) / objects, (i % 3) / 2.0);
  Setup setup = headphones(true, false);
  setup.info.max_objects = objects;
  test::Engine engine(setup.info);
  setup.configure(engine);
  engine.call.object_metadata = &scene.frame;
  return Player(engine, programme(objects)).play(seconds);
}

[[maybe_unused]] const bool kRegistered = [] {
  compare_long({"minute/silence_after_sound", [] { return silence_after_sound(60); }, "sound",
                [] { return cost(fullest_chain(), 2, 60); }, 1.2});
  compare_long({"block/dearest", dearest_block_of_all, "duration", [] { return 256 / 48000.0; }, 0.2});

  const auto to_headphones = [](uint32_t channels, uint32_t rate) {
    return [=] { return cost(headphones(true, false, rate), channels, 10); };
  };
  for (uint32_t channels : {6, 8, 10}) {
    compare_long({"10s/channels/" + std::to_string(channels), to_headphones(channels, 48000), "stereo",
                  to_headphones(2, 48000), kNoGoal});
  }
  for (uint32_t objects : {2, 4, 8, 16, 32}) {
    compare_long({"10s/objects/" + std::to_string(objects), [=] { return objects_cost(objects, 10); }, "one",
                  [] { return objects_cost(1, 10); }, kNoGoal});
  }
  for (uint32_t rate : {32000, 96000, 192000}) {
    compare_long({"10s/rate/" + std::to_string(rate), to_headphones(6, rate), "48000",
                  to_headphones(6, 48000), kNoGoal});
  }
  return true;
}();

}  // namespace
}  // namespace bench
