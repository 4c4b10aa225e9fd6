/*
 * Fills in the elements that tell the source renderer where a signal is placed, from a channel
 * code, a speaker of a fixed layout, or an object. The channel and layout paths both build a fresh
 * element with element_at and then add their own identifying fields, so they wipe whatever the
 * element held. Channel and speaker objects go through those same two paths, and the object's own
 * mode, gain and presence are put on top afterwards. Beds are filled channel by channel from a
 * list of codes. Codes and indices are unsigned, so one below the range wraps past the table's end
 * and leaves the position zero.
 */
#include "engine/spatial/binaural/render_element.h"

#include <array>

#include "engine/spatial/objects/object_element.h"

namespace mivo {
namespace {

// Coordinates run from 0 to 32767 around 16384, so kEnd falls one unit short of mirroring 0. kWide
// is a third of the way from the front to the middle.
constexpr int32_t kMiddle = 16384, kEnd = 32767, kWide = 5461;

// From kCodeLeft on.
constexpr CubePosition kChannelPositions[] = {
    {0, 0, 0},          {kEnd, 0, 0},           // front
    {kMiddle, 0, 0},    {0, 0, 0},              // centre, LFE
    {0, kMiddle, 0},    {kEnd, kMiddle, 0},     // side
    {0, kEnd, 0},       {kEnd, kEnd, 0},        // back
    {0, 0, kEnd},       {kEnd, 0, kEnd},        // top front
    {0, kMiddle, kEnd}, {kEnd, kMiddle, kEnd},  // top middle
    {0, kEnd, kEnd},    {kEnd, kEnd, kEnd},     // top back
    {0, kWide, 0},      {kEnd, kWide, 0},       // wide
};

// Rings at ear level, above and below, each from the front round to the left; the zenith comes last.
constexpr CubePosition kLayout4[] = {
    {16384, 0, 0}, {557, 20624, 0}, {32211, 20624, 0}, {16384, 16384, 32767}};
// Unlike the channels, which lie on the cube's faces, layout speakers lie on a sphere around the
// listener: (16384, 5420, 24350) is 0.669 to the front and 0.743 up, whose squares add up to 1.
constexpr CubePosition kLayout8[] = {{16384, 0, 0},        {1786, 8946, 0},      {3129, 26015, 0},
                                     {29639, 26015, 0},    {30982, 8946, 0},     {16384, 5420, 24350},
                                     {6891, 21866, 24350}, {25877, 21866, 24350}};
constexpr CubePosition kLayout10[] = {
    {16384, 0, 0},     {4797, 4797, 0},  {0, 16384, 0},        {4797, 27971, 0},     {27971, 27971, 0},
    {32767, 16384, 0}, {27971, 4797, 0}, {16384, 5420, 24350}, {6891, 21866, 24350}, {25877, 21866, 24350}};
constexpr CubePosition kLayout14[] = {{16384, 0, 0},         {6986, 2962, 0},      {990, 10781, 0},
                                      {557, 20624, 0},       {6986, 29806, 0},     {25782, 29806, 0},
                                      {32211, 20624, 0},     {31778, 10781, 0},    {25782, 2962, 0},
                                      {16384, 5420, 24350},  {5957, 12996, 24350}, {9939, 25254, 24350},
                                      {22829, 25254, 24350}, {26811, 12996, 24350}};
constexpr CubePosition kLayout15[] = {{16384, 0, 0},         {4797, 4797, 0},       {0, 16384, 0},
                                      {4797, 27971, 0},      {27971, 27971, 0},     {32767, 16384, 0},
                                      {27971, 4797, 0},      {16384, 5420, 24350},  {5957, 12996, 24350},
                                      {9939, 25254, 24350},  {22829, 25254, 24350}, {26811, 12996, 24350},
                                      {16384, 5420, -24350}, {5793, 19222, -24350}, {26975, 19222, -24350}};
constexpr CubePosition kLayout30[] = {
    {16384, 0, 0},         {10512, 1088, 0},      {5420, 4207, 0},       {1786, 8946, 0},
    {88, 14670, 0},        {557, 20624, 0},       {3129, 26015, 0},      {10512, 31680, 0},
    {22256, 31680, 0},     {29639, 26015, 0},     {32211, 20624, 0},     {32680, 14670, 0},
    {30982, 8946, 0},      {27348, 4207, 0},      {22256, 1088, 0},      {16384, 5420, 24350},
    {9336, 7986, 24350},   {5587, 14480, 24350},  {6891, 21866, 24350},  {12635, 26686, 24350},
    {20133, 26686, 24350}, {25877, 21866, 24350}, {27181, 14480, 24350}, {23432, 7986, 24350},
    {16384, 5420, -24350}, {8631, 8631, -24350},  {8631, 24137, -24350}, {24137, 24137, -24350},
    {24137, 8631, -24350}, {16384, 16384, 32767}};

// Indexed by family - 1. Each first number follows the last speaker of the layout before, as 23 +
// 14 = 37, so a changed layout size moves the numbers after it.
constexpr LayoutFamily kLayoutFamilies[] = {{1, kLayout4},   {5, kLayout8},   {13, kLayout10},
                                            {23, kLayout14}, {37, kLayout15}, {52, kLayout30}};

// A bed with one surround pair has it at the back.
constexpr std::array<uint32_t, 10> kTwoPairCodes = {
    kCodeLeft,      kCodeRight,    kCodeCentre,    kCodeLfe,           kCodeLeftSide,
    kCodeRightSide, kCodeLeftBack, kCodeRightBack, kCodeLeftTopMiddle, kCodeRightTopMiddle};
constexpr std::array<uint32_t, 8> kOnePairCodes = {kCodeLeft,          kCodeRight,         kCodeCentre,
                                                   kCodeLfe,           kCodeLeftBack,      kCodeRightBack,
                                                   kCodeLeftTopMiddle, kCodeRightTopMiddle};

render_element_s element_at(std::span<const CubePosition> positions, uint32_t index) {
  render_element_s element{};
  if (index < positions.size()) element.position = positions[index];
  element.gain = kUnityElementGain;
  element.mode = kDefaultRenderMode;
  return element;
}

// The second LFE of objects is rendered like the first. Codes above kCodeRightWide become 0, which
// has no place in the table.
uint32_t rendered_code(uint32_t object_code) {
  return object_code == kCodeSecondLfe ? kCodeLfe : object_code <= kCodeRightWide ? object_code : 0;
}

}  // namespace

LayoutFamily layout_family(uint32_t family) {
  // Family 0 wraps to the largest unsigned value and fails the same test as a family above 6.
  return family - 1 < std::size(kLayoutFamilies) ? kLayoutFamilies[family - 1] : LayoutFamily{};
}

void render_element_from_channel_code(uint32_t code, render_element_s* element) {
  *element = element_at(kChannelPositions, code - kCodeLeft);
  element->lfe = code == kCodeLfe;
  element->is_channel = true;
  element->channel_code = code;
}

void render_element_from_layout(uint32_t family, uint32_t index, render_element_s* element) {
  *element = element_at(layout_family(family).positions, index);
  element->is_layout_speaker = true;
  element->layout_family = family;
  element->layout_index = index;
}

void render_element_from_object(render_element_s* element, const object_element_s* object) {
  // A point or sized object sets just the position below, so flags from an earlier channel or
  // speaker must go first.
  element->lfe = element->is_channel = element->is_layout_speaker = false;
  if (object->is_channel()) {
    render_element_from_channel_code(rendered_code(object->channel_code), element);
  } else if (object->is_layout_speaker()) {
    const uint32_t family = object->layout_family();
    // Speaker 25 of family 4 has index 25 - 23 = 2, the third entry of kLayout14.
    render_element_from_layout(family, object->speaker_number - layout_family(family).first_speaker, element);
  } else if (object->type == kElementPoint || object->type == kElementSized) {
    element->position = {object->x, object->y, object->z};
  }
  // A mode above 3 is ignored: a channel or speaker object then has the default mode, another
  // object the mode its element held before.
  if (object->mode <= kDefaultRenderMode) element->mode = object->mode;
  element->gain = object->active ? object->gain : 0;
  element->present = object->present;
}

void frame_element_positions(render_element_s* elements, uint32_t channels, bool has_heights) {
  std::span<const uint32_t> codes = kTwoPairCodes;
  // Eight channels without heights have both a side and a back pair and so take the first eight of
  // kTwoPairCodes.
  if (channels == 6 || (channels == 8 && has_heights)) codes = kOnePairCodes;
  for (uint32_t channel = 0; channel < channels; ++channel) {
    if (channel < codes.size()) render_element_from_channel_code(codes[channel], &elements[channel]);
    // Set after the element is built, because building it clears the flag.
    elements[channel].present = true;
  }
}

}  // namespace mivo
