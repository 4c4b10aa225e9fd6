/*
 * Builds the table of upmix configurations at compile time. Speakers are listed by the direction
 * that their encoding has in the pair, and each two neighbours become a region whose feeds undo
 * the two encodings. An instance joins such regions with quarter turns and ambience matrices, a
 * route places its outputs on the bed's channels, and a configuration puts up to three routes
 * together. Instances and routes refer to their parts by address, so those parts must be constants
 * that last as long as the table.
 */
#include "engine/spatial/surround_decoder/configurations.h"

#include "engine/core/base/geometry.h"
#include "engine/primitives/constant_math.h"
#include "engine/spatial/surround_decoder/ambience_matrices.h"

namespace mivo {
namespace {

// How a matrix encoder puts a speaker's signal into the pair, at unit power.
struct Encoding {
  double direction;
  double left;
  double right;
};

constexpr Encoding encoding_at(double direction) {
  return {direction, constant::cos_pi(direction / kDirections), constant::sin_pi(direction / kDirections)};
}

// The left twin of a speaker on the right.
constexpr Encoding mirrored(const Encoding& speaker) {
  // Swapping the sides reflects the direction about 256 or about 768, and the two results lie 1024
  // apart. The sign of the left gain picks the one inside 0..1024: 341.3 becomes 170.7 about 256,
  // and 679.7 becomes 856.3 about 768.
  const double axis = speaker.left < 0 ? 0.75 * kDirections : 0.25 * kDirections;
  return {2 * axis - speaker.direction, speaker.right, speaker.left};
}

constexpr Encoding kLeftOnly = encoding_at(0);
constexpr Encoding kInPhase = encoding_at(256);
constexpr Encoding kRightOnly = encoding_at(512);
constexpr Encoding kRightRear = {679.7, -0.49205, 0.87057};
constexpr Encoding kLeftRear = mirrored(kRightRear);
constexpr Encoding kRightFarRear = encoding_at(727.5);
constexpr Encoding kLeftFarRear = mirrored(kRightFarRear);
// Between a surround pair, where the back speakers stand.
constexpr Encoding kInnerRight = encoding_at(kDirections / 3.0);
constexpr Encoding kInnerLeft = mirrored(kInnerRight);

struct Speaker {
  uint32_t output;
  Encoding encoding;
};

// One region from each speaker to the next, and from the last around to the first. Its feeds are the
// inverse of the two speakers' encodings.
template <size_t Count>
constexpr std::array<upmix_region_s, Count> regions_between(const Speaker (&speakers)[Count]) {
  std::array<upmix_region_s, Count> regions{};
  for (size_t i = 0; i < Count; ++i) {
    const auto& [primary, a] = speakers[i];
    const auto& [secondary, b] = speakers[(i + 1) % Count];
    // Zero if one encoding were a multiple of the other, so neighbours must differ in direction.
    // For left alone and in phase it is 0.7071, which gives the left feed (1, -1) and the centre
    // feed (0, 1.4142): a pair of 0.7071 and 0.7071 then yields 0 at the left and 1 at the centre.
    const double determinant = a.left * b.right - a.right * b.left;
    const auto gain = [=](double cofactor) { return static_cast<float>(cofactor / determinant); };
    // The end drops the fraction, so 679.7 becomes 679. The last region must reach kDirections,
    // because region_at walks on until it finds an end above the direction.
    regions[i] = {i + 1 < Count ? static_cast<uint32_t>(b.direction) : kDirections,
                  {primary, {gain(b.right), gain(-b.left)}},
                  {secondary, {gain(-a.right), gain(a.left)}}};
  }
  return regions;
}

// The order is by direction, not by output: the right rear at 679.7 comes before the left rear at
// 856.3. The regions are named constants because an instance's span only points to them.
constexpr auto kFiveSpeakers =
    regions_between({{0, kLeftOnly}, {1, kInPhase}, {2, kRightOnly}, {4, kRightRear}, {3, kLeftRear}});
constexpr auto kSevenSpeakers = regions_between({{0, kLeftOnly},
                                                 {1, kInPhase},
                                                 {2, kRightOnly},
                                                 {4, kRightRear},
                                                 {6, kRightFarRear},
                                                 {5, kLeftFarRear},
                                                 {3, kLeftRear}});
constexpr auto kFourSpeakers =
    regions_between({{0, kLeftOnly}, {1, kRightOnly}, {3, kRightRear}, {2, kLeftRear}});
constexpr auto kSixSpeakers = regions_between({{0, kLeftOnly},
                                               {1, kRightOnly},
                                               {3, kRightRear},
                                               {5, kRightFarRear},
                                               {4, kLeftFarRear},
                                               {2, kLeftRear}});
constexpr auto kRearSpeakers =
    regions_between({{0, kLeftOnly}, {2, kInnerLeft}, {3, kInnerRight}, {1, kRightOnly}});
// The way back from right to left has a determinant of -1, and its feeds come out as the same
// straight paths: both regions leave left on output 0 and right on output 1.
constexpr auto kTwoSpeakers = regions_between({{0, kLeftOnly}, {1, kRightOnly}});

// The front pair, decoded with a centre.
constexpr upmix_instance_s kFrontTo51 = {5, true, kFiveSpeakers, {0, 0, 0, 1, -1}, &kFrontTo51Ambience};
// An opposite-phase pair of -0.7071 and 0.7071 leaves the feeds as about 0.50 on output 6 and
// -0.50 on output 5. Their quarter turns of -1 and 1 bring the two to the same phase.
constexpr upmix_instance_s kFrontTo71 = {
    7, true, kSevenSpeakers, {0, 0, 0, 1, -1, 1, -1}, &kFrontTo71Ambience};
// Outputs 5 and 6 appear in no region, so they get ambience but no panned sound.
constexpr upmix_instance_s kFrontTo512 = {7, true, kFiveSpeakers, {0, 0, 0, 1, -1}, &kFrontTo512Ambience};
constexpr upmix_instance_s kFrontTo712 = {
    9, true, kSevenSpeakers, {0, 0, 0, 1, -1, 1, -1}, &kFrontTo712Ambience};

// The front pair, keeping its phantom centre.
constexpr upmix_instance_s kPhantomTo51 = {4, false, kFourSpeakers, {0, 0, 1, -1}, &kPhantomTo51Ambience};
constexpr upmix_instance_s kPhantomTo71 = {
    6, false, kSixSpeakers, {0, 0, 1, -1, 1, -1}, &kPhantomTo71Ambience};
constexpr upmix_instance_s kPhantomTo512 = {6, false, kFourSpeakers, {0, 0, 1, -1}, &kPhantomTo512Ambience};
constexpr upmix_instance_s kPhantomTo712 = {
    8, false, kSixSpeakers, {0, 0, 1, -1, 1, -1}, &kPhantomTo712Ambience};

constexpr upmix_instance_s kSurroundToBack = {4, false, kRearSpeakers, {}, &kSurroundToBackAmbience};
constexpr upmix_instance_s kSurroundToBackAndHeight = {
    6, false, kRearSpeakers, {}, &kSurroundToBackAndHeightAmbience};
constexpr upmix_instance_s kPairToHeight = {4, false, kTwoSpeakers, {}, &kPairToHeightAmbience};

// An instance's outputs lie on the bed's channels in order; a layout with fewer pairs stops earlier.
constexpr upmix_route_s front(const upmix_instance_s& instance) {
  return {&instance,
          {kLeft, kCentre, kRight, kLeftSurround, kRightSurround, kLeftBack, kRightBack, kLeftTopFront,
           kRightTopFront},
          0,
          2};
}

constexpr upmix_route_s phantom(const upmix_instance_s& instance) {
  return {
      &instance,
      {kLeft, kRight, kLeftSurround, kRightSurround, kLeftBack, kRightBack, kLeftTopFront, kRightTopFront},
      0,
      1};
}

constexpr upmix_route_s surround(const upmix_instance_s& instance) {
  return {
      &instance, {kLeftSurround, kRightSurround, kLeftBack, kRightBack, kLeftTopFront, kRightTopFront}, 0, 1};
}

// The pair that starts at `left` gives some of its ambience to the pair that starts at `height`.
constexpr upmix_route_s lift(uint32_t left, uint32_t height) {
  return {&kPairToHeight, {left, left + 1, height, height + 1}, 0, 1};
}

constexpr uint32_t kHeightOf512 = kLeftBack;
constexpr uint32_t kHeightOf712 = kLeftTopFront;

// 7.1 to 5.1.2: the back pair moves into the surrounds and leaves its channels to the heights.
constexpr upmix_route_s kFoldBack = {&kPairToHeight, lift(kLeftSurround, kHeightOf512).channels, 2, 3};

template <typename... Routes>
constexpr upmix_config_s config(uint32_t inputs, uint32_t outputs, const Routes&... routes) {
  constexpr float kStereoGain = 1.1220185f;  // 1 dB
  // Unused places in the routes stay zero, and a fourth route would not compile.
  return {inputs, outputs, inputs == 2 ? kStereoGain : 1, sizeof...(routes), {routes...}};
}

constexpr auto make_configs() {
  constexpr upmix_route_s kFront512 = lift(kLeft, kHeightOf512), kFront712 = lift(kLeft, kHeightOf712);
  constexpr upmix_route_s kSide512 = lift(kLeftSurround, kHeightOf512);
  constexpr upmix_route_s kSide712 = lift(kLeftSurround, kHeightOf712);
  constexpr upmix_route_s kBack712 = lift(kLeftBack, kHeightOf712);

  // Filled by enumerator, so the order of the lines is free, but a new enumerator without a line
  // here would have no routes.
  std::array<upmix_config_s, kUpmixConfigCount> all{};
  all[kUpmixStereoTo51] = config(2, 6, front(kFrontTo51));
  all[kUpmixStereoTo71] = config(2, 8, front(kFrontTo71));
  all[kUpmixStereoTo512] = config(2, 8, front(kFrontTo512));
  all[kUpmixStereoTo712] = config(2, 10, front(kFrontTo712));
  all[kUpmix51To71] = config(6, 8, surround(kSurroundToBack));
  all[kUpmix51To71Dialog] = config(6, 8, phantom(kPhantomTo71), surround(kSurroundToBack));
  all[kUpmix51To51] = config(6, 6, front(kFrontTo51));
  all[kUpmix51To51Dialog] = config(6, 6, phantom(kPhantomTo51));
  all[kUpmix71To71] = config(8, 8, front(kFrontTo71));
  all[kUpmix71To71Dialog] = config(8, 8, phantom(kPhantomTo71));
  all[kUpmix51To512] = config(6, 8, kSide512, kFront512);
  all[kUpmix51To512Dialog] = config(6, 8, kSide512, phantom(kPhantomTo512));
  all[kUpmix51To512Top] = config(6, 8, kFront512);
  all[kUpmix51To712] = config(6, 10, surround(kSurroundToBackAndHeight), kFront712);
  all[kUpmix51To712Dialog] = config(6, 10, surround(kSurroundToBackAndHeight), phantom(kPhantomTo712));
  // The fold decodes the back pair, pans it to the surrounds and sends its ambience to the very
  // channels it came from, which are the heights in this layout.
  all[kUpmix71To512] = config(8, 8, kFoldBack, kSide512, kFront512);
  all[kUpmix71To512Dialog] = config(8, 8, kFoldBack, kSide512, phantom(kPhantomTo512));
  all[kUpmix71To712] = config(8, 10, kBack712, kSide712, kFront712);
  all[kUpmix71To712Dialog] = config(8, 10, kBack712, kSide712, phantom(kPhantomTo712));
  all[kUpmix71To712Top] = config(8, 10, kFront712);
  return all;
}

}  // namespace

constinit const std::array<upmix_config_s, kUpmixConfigCount> kUpmixConfigs = make_configs();

}  // namespace mivo
