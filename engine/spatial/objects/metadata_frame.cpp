/*
 * Checks a caller's frame, copies it into one flat buffer and decodes the copy into object
 * elements. metadata_frame_is_valid has to come first, as the later steps follow counts and
 * pointers without testing them. metadata_slot_fill then makes the copy, whose object entries and
 * mix record metadata_elements_decode reads without looking at has_objects or has_mix. Sizing and
 * filling both go through carve_slot, so the size and the layout agree. metadata_point_at picks
 * the update point to decode.
 */
#include "engine/spatial/objects/metadata_frame.h"

#include <algorithm>
#include <array>
#include <bit>

#include "engine/core/base/memory.h"
#include "engine/spatial/binaural/render_element.h"
#include "engine/spatial/objects/decoded_mix.h"

namespace mivo {
namespace {

constexpr uint32_t kLayoutFamilies = kElementLastLayout - kElementFirstLayout + 1;
constexpr uint32_t kUpdateUnit = 32;                // samples
constexpr uint32_t kModeBytes = 2, kUserBytes = 8;  // per object

uint32_t layout_speakers(const side_metadata_frame_s& frame) {
  return static_cast<uint32_t>(layout_family(frame.layout_family).positions.size());
}

// A speaker in two masks counts twice, just as metadata_elements_decode appends an element for it
// under each mask.
uint32_t element_count(const side_metadata_frame_s& frame) {
  uint32_t count = layout_speakers(frame) + frame.positioned_objects;
  for (uint32_t mask = 0; mask < frame.speaker_mask_count; ++mask)
    count += static_cast<uint32_t>(std::popcount(frame.speaker_masks[mask] & kSpeakerMaskBits));
  return count;
}

// The order of the tests matters: the mask count and the layout family are checked before
// element_count uses them to read the masks and look up the family.
bool has_valid_counts(const side_metadata_frame_s& frame, uint32_t max_objects) {
  return frame.object_count >= 1 && frame.object_count <= max_objects && frame.update_point_count >= 1 &&
         frame.update_point_count <= MIVO_VR_MAX_UPDATE_POINTS &&
         frame.speaker_mask_count <= MIVO_VR_MAX_SPEAKER_MASKS && frame.layout_family <= kLayoutFamilies &&
         element_count(frame) <= frame.object_count;
}

// Needs valid counts, since it walks object_count entries. A pointer whose flag is clear is not
// looked at and may hold anything.
bool has_valid_pointers(const side_metadata_frame_s& frame) {
  const auto has_records = [](const metadata_object_entry& entry) { return entry.records != nullptr; };
  const metadata_mix_record* mix = frame.mix;
  const metadata_mode_record* modes = frame.element_modes;
  return (!frame.has_objects ||
          (frame.objects && std::all_of(frame.objects, frame.objects + frame.object_count, has_records))) &&
         (!frame.has_mix || (mix && mix->entry_absent && mix->object_entries)) &&
         (!frame.has_element_modes || (modes && modes->modes && modes->head_locked)) &&
         (!frame.has_user_bytes || frame.user_bytes) && (!frame.has_downmix || frame.downmix);
}

// The storage of a copy.
struct Slot {
  // The parts of fixed size. The arrays after it grow with the limits.
  struct Records {
    side_metadata_frame_s frame;
    metadata_mix_record mix;
    std::array<uint8_t, MIVO_VR_MIX_ENTRIES> entry_absent;
    metadata_mode_record element_modes;
    metadata_downmix_record downmix;
  } * records;
  metadata_object_entry* objects;
  metadata_element_record* elements;
  uint8_t *object_entries, *modes, *head_locked, *user_bytes;
};

// Runs once to measure and once to place, so it must make the same requests both times and must
// not write through the pointers. The braces fix the order of the calls. The byte arrays take 12
// bytes per object, or 192 for 16 objects.
Slot carve_slot(Carver& carver, metadata_limits_s limits) {
  const auto bytes = [&](uint32_t per_object) {
    return carver.take<uint8_t>(limits.objects * per_object, 1);
  };
  return {carver.take<Slot::Records>(1),
          carver.take<metadata_object_entry>(limits.objects),
          carver.take<metadata_element_record>(limits.objects * limits.update_points),
          bytes(1),
          bytes(kModeBytes),
          bytes(1),
          bytes(kUserBytes)};
}

void copy_objects(const Slot& slot, metadata_limits_s limits, const side_metadata_frame_s& frame) {
  std::fill_n(slot.elements, limits.objects * limits.update_points, metadata_element_record{});
  for (uint32_t object = 0; object < limits.objects; ++object) {
    // The stride is the limit, not the frame's own point count: with a limit of 8, object 3 starts
    // at record 24.
    metadata_element_record* records = slot.elements + object * limits.update_points;
    // Objects that the frame does not describe keep this entry and the empty records filled in
    // above.
    metadata_object_entry entry = {nullptr, {UINT32_MAX, 0}};
    if (frame.has_objects && object < frame.object_count) {
      entry = frame.objects[object];
      std::copy_n(entry.records, frame.update_point_count, records);
    }
    // A copied entry still holds the caller's pointer, which may not stay valid after this call.
    entry.records = records;
    slot.objects[object] = entry;
  }
}

void copy_mix(const Slot& slot, metadata_limits_s limits, const side_metadata_frame_s& frame) {
  constexpr metadata_mix_entry kNeutralEntry = {{16, 16, 16}, {0, 0}};
  metadata_mix_record& mix = slot.records->mix;
  auto& entry_absent = slot.records->entry_absent;
  std::fill_n(slot.object_entries, limits.objects, 0);
  if (frame.has_mix) {
    // This also copies the caller's two array pointers, which serve as sources below and are
    // replaced at the end.
    mix = *frame.mix;
    std::copy_n(mix.entry_absent, entry_absent.size(), entry_absent.begin());
    std::copy_n(mix.object_entries, frame.object_count, slot.object_entries);
  } else {
    // Code 16 decodes to step 0, and with all entries absent metadata_mix_decode reports
    // kMixEntriesAbsent.
    mix.mode = kMixModePlain;
    std::ranges::fill(mix.entries, kNeutralEntry);
    entry_absent.fill(1);
  }
  mix.entry_absent = entry_absent.data();
  mix.object_entries = slot.object_entries;
}

// Expects an element that append has just zeroed: the fields of the type not chosen are left alone
// and so stay 0.
void place_object(object_element_s& element, const metadata_element_record& record) {
  constexpr std::array<uint32_t, 7> kZoneCodes = {0, 3, 2, 4, 1, 5, 6};
  element.x = record.x;
  element.y = record.y;
  element.z = record.has_height ? record.z : 0;
  element.has_height = record.has_height != 0;
  element.zone = record.zone < kZoneCodes.size() ? kZoneCodes[record.zone] : 0;

  // Snap 1 or a spread wins over a size: with size_mode 1 and spread 5 the object is still a
  // point, and its size is dropped.
  if (record.size_mode == 0 || record.snap == 1 || record.spread > 0) {
    element.type = kElementPoint;
    element.force_flags = {record.snap, record.spread};
  } else {
    element.type = kElementSized;
    // Size mode 1 uses the first value for all three axes; the other modes that get here have one
    // value per axis.
    for (uint32_t axis = 0; axis < element.size.size(); ++axis)
      element.size[axis] = record.size[record.size_mode == 1 ? 0 : axis];
    // Divides by 1024 and rounds to the nearest: 1535 gives 1 and 1536 gives 2.
    element.size_gain = (record.size_gain + 512) >> 10;
  }
}

void set_mode(object_element_s& element, const side_metadata_frame_s& frame, uint32_t object,
              uint32_t point) {
  constexpr uint32_t kPointsPerByte = 4;
  element.present = true;
  element.mode = kDefaultRenderMode;
  if (!frame.has_element_modes) return;
  const metadata_mode_record& record = *frame.element_modes;
  // Two bits per update point, four points to a byte: object 3 at point 5 reads bits 2 and 3 of
  // byte 7.
  element.mode =
      record.modes[kModeBytes * object + point / kPointsPerByte] >> 2 * (point % kPointsPerByte) & 3;
  // One bit per update point. A set bit clears `present` but leaves the mode filled in.
  element.present = (record.head_locked[object] >> point & 1) == 0;
}

}  // namespace

bool metadata_frame_is_valid(const side_metadata_frame_s& frame, uint32_t max_objects) {
  return has_valid_counts(frame, max_objects) && has_valid_pointers(frame);
}

size_t metadata_slot_size(metadata_limits_s limits) {
  const bool is_valid = limits.objects >= 1 && limits.objects <= MIVO_VR_MAX_OBJECTS &&
                        limits.update_points >= 1 && limits.update_points <= MIVO_VR_MAX_UPDATE_POINTS;
  return is_valid ? carved_size(carve_slot, limits) : 0;
}

const side_metadata_frame_s* metadata_slot_fill(metadata_limits_s limits, void* buffer,
                                                const side_metadata_frame_s& frame) {
  Carver carver(buffer);
  const Slot slot = carve_slot(carver, limits);
  Slot::Records& records = *new (slot.records) Slot::Records{};

  copy_objects(slot, limits, frame);
  copy_mix(slot, limits, frame);
  records.element_modes = {slot.modes, slot.head_locked};
  // With the flag clear the two arrays stay unwritten. The copy keeps the flag, and set_mode tests
  // it before reading them.
  if (frame.has_element_modes) {
    std::copy_n(frame.element_modes->modes, kModeBytes * frame.object_count, slot.modes);
    std::copy_n(frame.element_modes->head_locked, frame.object_count, slot.head_locked);
  }
  if (frame.has_user_bytes) std::copy_n(frame.user_bytes, kUserBytes * frame.object_count, slot.user_bytes);
  if (frame.has_downmix) records.downmix = *frame.downmix;

  // Brings over the counts and flags, but the caller's pointers too, so the five below must be
  // redirected before the copy is used.
  side_metadata_frame_s& copy = records.frame = frame;
  copy.objects = slot.objects;
  copy.mix = &records.mix;
  copy.element_modes = &records.element_modes;
  copy.user_bytes = slot.user_bytes;
  copy.downmix = &records.downmix;
  copy.max_objects = limits.objects;
  copy.max_update_points = limits.update_points;
  return &copy;
}

// With a base offset of 64, a point whose offset is 3 falls at 64 + 32 * 3 = 160.
uint32_t metadata_point_time(const side_metadata_frame_s& frame, uint32_t point) {
  return frame.base_offset + kUpdateUnit * frame.update_points[point].offset;
}

// Searches from the last point back, so of two points at the same time the later one wins. With
// points at 0, 256 and 512, age 300 gives point 1.
std::optional<uint32_t> metadata_point_at(const side_metadata_frame_s& frame, uint32_t age) {
  for (uint32_t point = frame.update_point_count; point-- > 0;) {
    if (metadata_point_time(frame, point) <= age) return point;
  }
  return std::nullopt;
}

uint32_t metadata_elements_decode(const side_metadata_frame_s& frame, uint32_t point,
                                  object_element_s* elements) {
  uint32_t count = 0;
  // `count` indexes both the frame's objects and the output, and moves on inside the call. The
  // loops below must therefore keep the order of the frame's objects: channels, layout speakers,
  // positioned objects.
  const auto append = [&](uint32_t mode_source) -> object_element_s& {
    const metadata_element_record& record = frame.objects[count].records[point];
    object_element_s& element = elements[count] = {};
    element.active = !record.inactive;
    element.gain = record.gain;
    element.mix_entry = frame.mix->object_entries[count++];
    set_mode(element, frame, mode_source, point);
    return element;
  };

  const bool has_downmix = frame.has_downmix && frame.downmix->in_use;
  for (uint32_t mask = 0; mask < frame.speaker_mask_count; ++mask) {
    // Clears the lowest set bit each time: mask 0x5 yields kCodeLeft, then kCodeLeft + 2.
    for (uint32_t bits = frame.speaker_masks[mask] & kSpeakerMaskBits; bits != 0; bits &= bits - 1) {
      object_element_s& channel = append(count);
      channel.type = has_downmix ? kElementChannelWithDownmix : kElementChannel;
      channel.channel_code = kCodeLeft + static_cast<uint32_t>(std::countr_zero(bits));
    }
  }

  // The speakers of a layout are one sound field, and share the first one's mode.
  const uint32_t first_speaker = count;
  for (uint32_t index = 0; index < layout_speakers(frame); ++index) {
    object_element_s& speaker = append(first_speaker);
    speaker.type = static_cast<object_element_type_e>(kElementFirstLayout + frame.layout_family - 1);
    speaker.speaker_number = layout_family(frame.layout_family).first_speaker + index;
  }

  for (uint32_t object = 0; object < frame.positioned_objects; ++object) {
    // Fetched before append, which moves `count` on to the next object.
    const metadata_element_record& record = frame.objects[count].records[point];
    place_object(append(count), record);
  }
  return count;
}

}  // namespace mivo
