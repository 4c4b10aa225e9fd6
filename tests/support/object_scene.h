// Builds frames of object metadata:
//
//   test::ObjectScene scene(2);
//   scene.place(1, 0.5, 0);
//   engine.call.object_metadata = &scene.frame;
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/mivo_vr.h"

namespace test {

// Every array is a heap block of just the size that the frame states, so that a sanitizer sees a read beyond
// it. The optional records are attached and switched off.
class ObjectScene {
 public:
  // Point objects at unity gain in the front left corner.
  explicit ObjectScene(uint32_t objects, uint16_t update_points = 1)
      : modes(2 * objects),
        head_locked(objects),
        object_entries(objects),
        records_(objects,
                 std::vector<metadata_element_record>(update_points, {.gain = 4096, .has_height = 1})),
        user_bytes_(8 * objects) {
    for (const auto& records : records_) entries_.push_back({records.data()});
    mix = {.mode = 1, .entry_absent = entry_absent.data(), .object_entries = object_entries.data()};
    mode_record_ = {modes.data(), head_locked.data()};
    frame = {.object_count = objects,
             .positioned_objects = static_cast<uint16_t>(objects),
             .update_point_count = update_points,
             .update_unit = 32,
             .objects = entries_.data(),
             .mix = &mix,
             .element_modes = &mode_record_,
             .user_bytes = user_bytes_.data(),
             .downmix = &downmix,
             .has_objects = 1};
  }
  ObjectScene(const ObjectScene&) = delete;
  ObjectScene& operator=(const ObjectScene&) = delete;

  metadata_element_record& record(uint32_t element, uint32_t point = 0) {
    return records_.at(element).at(point);
  }

  // At every update point. Each coordinate is 0..1: left to right, front to back, ear level to ceiling.
  void place(uint32_t element, double x, double y, double z = 0) {
    const auto q15 = [](double value) {
      return static_cast<int16_t>(std::min(std::lround(value * 32768), 32767L));
    };
    for (metadata_element_record& record : records_.at(element)) {
      record.x = q15(x);
      record.y = q15(y);
      record.z = q15(z);
    }
  }

  // On the circle that touches the walls, `turns` to the left of straight ahead.
  void place_on_circle(uint32_t element, double turns, double z = 0) {
    const double angle = turns * 2 * std::acos(-1);
    place(element, 0.5 - 0.5 * std::sin(angle), 0.5 - 0.5 * std::cos(angle), z);
  }

  // Turns the next objects into the channels of a speaker mask.
  void add_channels(uint32_t mask) {
    frame.speaker_masks[frame.speaker_mask_count++] = mask;
    for (; mask != 0; mask &= mask - 1) --frame.positioned_objects;
  }

  // Turns objects into the speakers of a layout family, 1..6.
  void set_layout(uint32_t family) {
    frame.layout_family = family;
    frame.positioned_objects -= kFamilySizes[family];
  }

  // Any valid frame with this many elements and update points, from a source of random words.
  template <typename Random>
  void randomize(Random& random) {
    const auto count = static_cast<uint16_t>(frame.object_count);
    describe_only_objects();
    const auto family = static_cast<uint32_t>(random() % kFamilySizes.size());
    set_layout(kFamilySizes[family] <= count ? family : 0);
    for (auto masks = random() % (MIVO_VR_MAX_SPEAKER_MASKS + 1); masks > 0; --masks) {
      auto mask = static_cast<uint32_t>(random() & 0x1FFFF);
      while (std::popcount(mask) > frame.positioned_objects) mask &= mask - 1;
      add_channels(mask);
    }

    frame.base_offset = static_cast<uint16_t>(random() % 4 == 3 ? random() : random() % 256);
    for (metadata_update_point& point : frame.update_points)
      point = {static_cast<uint16_t>(random() % 16), static_cast<uint16_t>(random() >> random() % 32)};
    const auto switches = static_cast<uint32_t>(random());
    frame.has_objects = switches % 16 != 15;
    frame.has_mix = switches & 16;
    frame.has_element_modes = switches & 32;
    frame.has_user_bytes = switches & 64;
    frame.has_downmix = switches & 128;
    frame.downmix_to_neighbours = switches >> 8 & 1;
    mix.mode = static_cast<int16_t>(static_cast<int>(random() % 6) - 1);

    // One word seeds all the rest, which spares a fuzzer's input.
    std::mt19937 bytes(static_cast<uint32_t>(random()));
    scramble(bytes, downmix, 12);
    scramble(bytes, mix.entries, 256);
    scramble(bytes, entry_absent, 2);
    for (auto* values : {&modes, &head_locked, &object_entries})
      for (uint8_t& value : *values) scramble(bytes, value, 256);
    for (auto& records : records_)
      for (metadata_element_record& record : records) scramble_record(bytes, record);
  }

  // Makes the frame invalid in one of `kFaults` ways. `max_objects` is the engine's.
  static constexpr uint32_t kFaults = 19;
  void spoil(uint32_t fault, uint32_t max_objects) {
    frame.has_objects = frame.has_mix = frame.has_element_modes = frame.has_user_bytes = frame.has_downmix =
        1;
    switch (fault) {
      case 0: frame.object_count = 0; break;
      case 1: frame.object_count = max_objects + 1; break;
      case 2: frame.update_point_count = 0; break;
      case 3: frame.update_point_count = MIVO_VR_MAX_UPDATE_POINTS + 1; break;
      case 4: frame.speaker_mask_count = MIVO_VR_MAX_SPEAKER_MASKS + 1; break;
      case 5: frame.layout_family = kFamilySizes.size(); break;
      case 6: frame.positioned_objects = UINT16_MAX; break;
      case 7: describe_only_objects().layout_family = 1; break;
      case 8: describe_only_objects().speaker_masks[frame.speaker_mask_count++] = 0x10000; break;
      case 9: frame.objects = nullptr; break;
      case 10: entries_.back().records = nullptr; break;
      case 11: frame.mix = nullptr; break;
      case 12: mix.entry_absent = nullptr; break;
      case 13: mix.object_entries = nullptr; break;
      case 14: frame.element_modes = nullptr; break;
      case 15: mode_record_.modes = nullptr; break;
      case 16: mode_record_.head_locked = nullptr; break;
      case 17: frame.user_bytes = nullptr; break;
      default: frame.downmix = nullptr;
    }
  }

  side_metadata_frame_s frame;
  metadata_mix_record mix;
  metadata_downmix_record downmix{};
  std::array<uint8_t, MIVO_VR_MIX_ENTRIES> entry_absent{};
  std::vector<uint8_t> modes, head_locked, object_entries;

 private:
  static constexpr std::array<uint16_t, 7> kFamilySizes = {0, 4, 8, 10, 14, 15, 30};

  side_metadata_frame_s& describe_only_objects() {
    frame.positioned_objects = static_cast<uint16_t>(entries_.size());
    frame.speaker_mask_count = frame.layout_family = 0;
    return frame;
  }

  // Every byte becomes a value below `limit`.
  template <typename T>
  static void scramble(std::mt19937& bytes, T& value, uint32_t limit) {
    std::generate_n(reinterpret_cast<uint8_t*>(&value), sizeof value,
                    [&] { return static_cast<uint8_t>(bytes() % limit); });
  }

  // Any gain and position, and switches that are as often off as on.
  static void scramble_record(std::mt19937& bytes, metadata_element_record& record) {
    scramble(bytes, record, 256);
    record.inactive = record.inactive % 4 == 3;
    record.zone %= 8;
    record.has_height %= 2;
    record.size_mode %= 3;
    record.snap %= 3;
    if (bytes() % 2) record.spread = 0;
  }

  std::vector<std::vector<metadata_element_record>> records_;
  std::vector<metadata_object_entry> entries_;
  std::vector<uint8_t> user_bytes_;
  metadata_mode_record mode_record_;
};

}  // namespace test
