// Any configuration, then any mix of settings, layouts, metadata and samples: the output must stay finite
// and within full scale.
#include <bit>
#include <limits>
#include <optional>

#include "tests/fuzz/fuzzer.h"
#include "tests/support/engine_rig.h"
#include "tests/support/object_scene.h"
#include "tests/support/random_settings.h"
#include "tests/support/tuning.h"

namespace fuzz {
namespace {

// Bounds the work of one input. The loop tests it before each step, so a last play of 8 blocks can
// take the total to 103.
constexpr uint32_t kMostBlocks = 96;

// Values that are listed more than once are drawn more often, so that common set-ups get most of
// the runs.
mivo_vr_init_info_s any_info(Input& input) {
  const uint32_t rate =
      input.among({48000u, 48000u, 48000u, 44100u, 32000u, 44100u, 32000u, 88200u, 96000u, 176400u, 192000u});
  // The plus turns the lambda into a function pointer; otherwise the choices would have no common
  // type for `among` to deduce.
  const auto tuned = input.among({+[](uint32_t r, uint32_t p) { return test::plain_info(r, p); },
                                  test::headphone_info, test::speaker_info, test::speaker_info});
  mivo_vr_init_info_s info = tuned(rate, input.among({0u, 0u, 1u, 2u, 9u}));
  info.content_classifier_off = input.below(2);
  info.harmonic_bass_on = input.below(2);
  info.extended_bed = input.among({0u, 0u, 1u, 1u, 2u});
  info.max_objects = input.among({0u, 1u, 2u, 4u, 13u, 16u, 40u});
  info.extra_channels = input.among({0u, 2u, 6u, 8u, 12u, 12u});
  return info;
}

// A signal of any length costs three bytes of input: level, shape and seed. The rest is computed,
// which leaves the input for further steps.
test::Signal any_signal(Input& input, size_t frames) {
  // From silence and a subnormal 1e-38 up to far beyond full scale.
  const float level = input.among({0.0f, 1e-38f, 1e-20f, 1e-5f, 0.01f, 0.3f, 1.0f, 30.0f, 1e30f});
  const uint32_t shape = input.below(5);
  uint32_t noise = input.below(256);
  test::Signal signal(frames);
  for (size_t i = 0; i < frames; ++i) {
    noise = noise * 1664525 + 1013904223;
    switch (shape) {
      // Scales the 32-bit word by 2^-31 to 0 to 2, then shifts it to -1 to 1.
      case 0: signal[i] = level * (static_cast<float>(noise) * 0x1p-31f - 1); break;
      case 1: signal[i] = level; break;
      case 2: signal[i] = i / 100 % 2 ? level : -level; break;
      case 3: signal[i] = i == 77 ? level : 0; break;
      // Takes the bits as they are, so infinities and NaNs occur too, and `level` plays no part.
      default: signal[i] = std::bit_cast<float>(noise);
    }
  }
  return signal;
}

// The optional arguments of prepare. They stay as they are from call to call until they are drawn anew.
class CallArguments {
 public:
  // Changes one argument at a time. The call keeps pointers into this object, which must therefore
  // live as long as the calls are made.
  void draw(Input& input, test::Engine::Call& call) {
    switch (input.below(6)) {
      case 0: call.steering = any_record(input, steering_, true); break;
      case 1: call.drc_metadata = any_record(input, drc_, false); break;
      case 2: call.downmix_levels = any_record(input, downmix_, false) ? downmix_.data() : nullptr; break;
      case 3: call.head_orientation = any_record(input, head_, false) ? head_.data() : nullptr; break;
      case 4: call.height_layout = input.below(2); break;
      default: call.trim = test::any_value(input);
    }
  }

 private:
  // Returns null for one draw in four, and also once the input has run out. With `full_range` the
  // words are raw input, otherwise they come from any_value. The bit_cast compiles only if the
  // words fill the record exactly, so a record must be a multiple of four bytes.
  template <typename Record>
  static const Record* any_record(Input& input, Record& record, bool full_range) {
    if (input.below(4) == 0) return nullptr;
    std::array<int32_t, sizeof(Record) / sizeof(int32_t)> words;
    for (int32_t& word : words) word = full_range ? static_cast<int32_t>(input()) : test::any_value(input);
    record = std::bit_cast<Record>(words);
    return &record;
  }

  // The storage behind the pointers in the call; a new draw overwrites it in place.
  mivo_vr_content_steering_s steering_{};
  mivo_vr_drc_metadata_s drc_{};
  std::array<int32_t, 2> downmix_{};
  std::array<int32_t, 3> head_{};
};

// Object input: a frame that may be malformed, its delay, and a channel map that may be unacceptable.
class ObjectArguments {
 public:
  explicit ObjectArguments(uint32_t max_objects) : max_objects_(max_objects) {}

  // `channels` belongs to the caller and is updated here, so that the next play sends as many
  // channels as the frame was made for. Steps that return early leave the frame alone; the others
  // end by drawing a new one.
  void draw(Input& input, test::Engine& engine, uint32_t& channels) {
    test::Engine::Call& call = engine.call;
    switch (input.below(8)) {
      case 0:
        call.object_metadata = nullptr;
        // Without a frame there is nothing to refuse, so the mark of an earlier one must go.
        is_malformed_ = false;
        channels = 2;
        return;
      case 1: call.metadata_offset = input.among({0u, 0u, 1u, 191u, 700u, 2048u, 2049u}); return;
      case 2:
      case 3:
        // A map counts only where the mode and the input suit it, which chance alone seldom brings about.
        channels = max_objects_;
        mivo_vr_channel_map_mode_set(engine, input.among({0, 0, 1, 2, 2}));
        engine.set_mode(input.below(16));
        call.channel_map = any_map(input, channels);
        break;
      // Gives 0 to max_objects_ channels. The sum in `below` keeps its bound above zero even when
      // no objects are configured.
      case 4: channels = max_objects_ - input.below(max_objects_ + 1); break;
      default: break;
    }
    call.object_metadata = any_frame(input, channels);
  }

  bool is_malformed() const { return is_malformed_; }

 private:
  // Replacing the scene ends the life of the previous frame, so the caller has to store the
  // returned pointer in the call at once.
  const side_metadata_frame_s* any_frame(Input& input, uint32_t channels) {
    scene_.emplace(std::max(channels, 1u), static_cast<uint16_t>(1 + input.below(MIVO_VR_MAX_UPDATE_POINTS)));
    scene_->randomize(input);
    side_metadata_frame_s& frame = scene_->frame;
    const uint32_t flaw = input.below(16);
    // A count that is one short is not marked as malformed: the engine may take it or refuse it.
    if (flaw == 14 && frame.positioned_objects > 0) --frame.positioned_objects;
    is_malformed_ = flaw == 15;
    if (is_malformed_) scene_->spoil(input.below(test::ObjectScene::kFaults), max_objects_);
    return &frame;
  }

  // The step decides the pattern. With step 3, bound 8 and a start of 6 the elements are 1, 4, 7,
  // 2; step 0 repeats one element throughout.
  const mivo_vr_channel_map_s* any_map(Input& input, uint32_t channels) {
    if (input.below(8) == 7) return nullptr;
    mapped_ = std::vector<uint32_t>(input.among({2u, 2u, 2u, 2u, 6u, 6u, 8u, 8u, 10u, 3u, 0u, 200u}));
    // A bound of channels + 1 lets in an index just past the last channel, and the minimum of 1
    // avoids a division by zero.
    const uint32_t step = input.among({1u, 1u, 3u, 3u, 0u}), bound = std::max(channels + input.below(2), 1u);
    uint32_t next = input.below(256);
    for (uint32_t& element : mapped_) element = (next += step) % bound;
    map_ = {mapped_.data(), static_cast<uint32_t>(mapped_.size())};
    return &map_;
  }

  uint32_t max_objects_;
  std::optional<test::ObjectScene> scene_;
  bool is_malformed_ = false;
  std::vector<uint32_t> mapped_;
  mivo_vr_channel_map_s map_{};
};

std::vector<void*> pointers_to(test::Audio& audio) {
  std::vector<void*> pointers;
  for (test::Signal& signal : audio) pointers.push_back(signal.data());
  return pointers;
}

// Returns the blocks that it asked for.
uint32_t play(Input& input, test::Engine& engine, uint32_t channels, bool is_malformed) {
  const uint32_t blocks = input.among({1u, 1u, 2u, 3u, 8u});
  const size_t frames = size_t{blocks} * engine.block();
  // There is at least one signal, even for zero channels.
  test::Audio in = {any_signal(input, frames)};
  const bool alike = input.below(2);
  while (in.size() < channels) in.push_back(alike ? in[0] : any_signal(input, frames));

  std::vector<void*> from = pointers_to(in);
  const uint32_t outputs = engine.prepare({channels, 1, MIVO_VR_FORMAT_FLOAT, from.data()}, blocks);
  // A refused call still counts as one block, so that refusals use up the limit as well.
  if (outputs == 0) return 1;
  require(!is_malformed, "a malformed frame is refused");
  // Starts as NaN, so that a sample left unwritten cannot pass for silence.
  test::Audio out(outputs, test::Signal(frames, std::numeric_limits<float>::quiet_NaN()));
  std::vector<void*> to = pointers_to(out);
  engine.process({outputs, 1, MIVO_VR_FORMAT_FLOAT, to.data()});
  require(test::peak(out) <= 1, "every output sample is written, finite and within full scale");
  return blocks;
}

}  // namespace

void run(Bytes bytes) {
  Input input(bytes);
  const mivo_vr_init_info_s info = any_info(input);
  test::Engine engine(info);
  // Both stay outside the loop because engine.call points into them from one step to the next.
  CallArguments arguments;
  ObjectArguments objects(info.max_objects);
  uint32_t channels = 2;
  for (uint32_t blocks = 0; !input.empty() && blocks < kMostBlocks;) {
    switch (input.below(20)) {
      // Leaves the object frame as it is, so the channel count and the metadata may disagree in
      // the next play.
      case 0: channels = input.among({1u, 2u, 2u, 6u, 8u, 10u, 0u, 4u, 13u}); break;
      case 1:
      case 2: arguments.draw(input, engine.call); break;
      case 3: engine.set_mode(input.below(16)); break;
      case 4: mivo_vr_reset(engine); break;
      case 5:
      case 6:
      case 7:
      // Four steps in twenty play; the others change what the next play will meet.
      case 8: blocks += play(input, engine, channels, objects.is_malformed()); break;
      case 9:
      case 10:
      case 11: objects.draw(input, engine, channels); break;
      default: test::call_any_setter(engine, input);
    }
  }
}

}  // namespace fuzz
