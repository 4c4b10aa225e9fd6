// Objects with size on panners that spread them over the grid, against the point panning and a reference that
// averages the point panning's power over the object's box in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/spatial/objects/object_gains.h"
#include "engine/spatial/objects/object_renderer.h"
#include "tests/support/dirty_block.h"

namespace {

using namespace mivo;

constexpr uint32_t kStereo = 0x1, kAllSpeakers = 0x7FFFF;
constexpr uint32_t kBeds[] = {kStereo, kBedGroups512, kBedGroups714, kAllSpeakers};
constexpr uint32_t kZoneCodes = 7;
constexpr double kSizes[] = {0, 0.1, 0.5, 1};

struct Place {
  const char* name;
  double x, y, z;
};
constexpr Place kPlaces[] = {
    {"centre", 0.5, 0.5, 0.5}, {"left wall", 0, 0.5, 0}, {"front corner", 0, 0, 0}, {"top corner", 1, 1, 1}};

// Rounds to the nearest step and holds 1 at 32767, the largest value of the format.
int32_t q15(double value) { return std::min(static_cast<int32_t>(std::lround(value * 32768)), 32767); }

object_element_s sized(const Place& place, double size, uint32_t zone) {
  // Unlike a position, a size of 1 is not capped here and goes in as 32768.
  const int32_t q15_size = static_cast<int32_t>(std::lround(size * 32768));
  return {.type = kElementSized,
          .x = q15(place.x),
          .y = q15(place.y),
          .z = q15(place.z),
          .zone = zone,
          .has_height = true,
          .size = {q15_size, q15_size, q15_size},
          .active = true,
          .gain = 4096};
}

// The cores of a renderer, with or without the grids that spread objects with size.
class Cores {
 public:
  // Without spreading the cores get no grids and pan a sized object as a point, which is what the
  // tests compare against.
  Cores(uint32_t groups, bool spreading) : cores_(std::make_unique<renderer_core_pair_s>()) {
    if (!spreading) {
      renderer_cores_init(cores_.get(), groups);
      return;
    }
    // The same carving runs twice: first without memory to learn the size, then over a block of
    // that size. The block is kept as a member because the cores go on using the grids in it.
    Carver counter;
    renderer_grids_carve(counter, groups);
    memory_ = std::make_unique<test::DirtyBlock>(counter.size());
    Carver carver(memory_->get());
    renderer_cores_init(cores_.get(), groups, renderer_grids_carve(carver, groups));
  }

  const renderer_core_s& bed() const { return cores_->bed; }

  BedGains gains(const object_element_s& element, float* norm = nullptr) const {
    BedGains gains{};
    const float energy = object_gains_compute(cores_->bed, element, {}, gains);
    if (norm) *norm = energy;
    return gains;
  }

 private:
  std::unique_ptr<renderer_core_pair_s> cores_;
  std::unique_ptr<test::DirtyBlock> memory_;
};

// The energy in channels that the point panning leaves at exactly 0, so it measures only how far
// the size has carried an object beyond its nearest speakers.
double energy_outside(const BedGains& gains, const BedGains& nearest) {
  double energy = 0;
  for (size_t channel = 0; channel < gains.size(); ++channel)
    if (nearest[channel] == 0) energy += gains[channel] * gains[channel];
  return energy;
}

TEST(SizeSpread, GainsAreBoundedOfUnitEnergyAndReachFartherTheLargerTheObject) {
  for (const uint32_t groups : kBeds) {
    const Cores plain(groups, false), spreading(groups, true);
    for (uint32_t zone = 0; zone < kZoneCodes; ++zone) {
      for (const Place& place : kPlaces) {
        SCOPED_TRACE(testing::Message() << "bed " << groups << ", zone " << zone << ", " << place.name);
        float point_norm = 0;
        const BedGains nearest = plain.gains(sized(place, 0, zone), &point_norm);
        // A full-size object in the middle of the room reaches all of the zone's speakers.
        const BedGains whole_zone = spreading.gains(sized({"", 0.5, 0.5, 0.5}, 1, zone));
        // Where a zone leaves no speakers beyond the nearest ones, even the largest object has
        // nowhere to spread, and the share has to stay 0 at every size.
        const bool has_others = energy_outside(whole_zone, nearest) > 0;

        // Below any real share, so the first comparison can't fail. The sizes have to rise from 0
        // for the checks to hold.
        double last_share = -1;
        for (const double size : kSizes) {
          SCOPED_TRACE(size);
          float norm = 0;
          const BedGains gains = spreading.gains(sized(place, size, zone), &norm);
          for (const float gain : gains) ASSERT_TRUE(std::isfinite(gain) && gain >= 0 && gain <= 1) << gain;
          // Compared with the point's own norm, so spreading must not change the level.
          EXPECT_NEAR(norm, point_norm, 1e-5);

          // Once the object reaches other speakers it reaches them more strongly as it grows, and most
          // strongly at full size.
          const double share = energy_outside(gains, nearest);
          if (size == 0) {
            EXPECT_EQ(gains, nearest);
          } else if (!has_others) {
            EXPECT_EQ(share, 0);
          } else if (last_share > 0 || size == 1) {
            // A small object may not reach another speaker yet, which is why a share of 0 may
            // repeat at first. From the first share above 0, and in any case at full size, it has
            // to grow.
            EXPECT_GT(share, last_share);
          } else {
            EXPECT_GE(share, last_share);
          }
          last_share = share;
        }
      }
    }
  }
}

// The panning of point objects at each point of the grid, squared.
class GridPowers {
 public:
  // Needs cores without spreading. The element size is 0, but the point panning should come from
  // cores that hold no grid at all.
  GridPowers(const Cores& plain, uint32_t zone)
      : channels(bed_size(plain.bed().speakers)), powers_(kGridColumns * kGridRows * kGridLevels) {
    for (uint32_t i = 0; i < kGridColumns; ++i)
      for (uint32_t j = 0; j < kGridRows; ++j)
        for (uint32_t k = 0; k < kGridLevels; ++k) {
          // These spacings have to match those in between(). The rows don't start at the front
          // wall but at y = 0.15, and are 0.7 / 19 apart.
          const Place point = {"", i / 19.0, 0.15 + j * 0.7 / 19, k / 34.0};
          const BedGains gains = plain.gains(sized(point, 0, zone));
          for (size_t channel = 0; channel < channels; ++channel)
            at(i, j, k)[channel] = static_cast<double>(gains[channel]) * gains[channel];
        }
  }

  // Interpolated in a straight line between the grid's points, and held beyond its outer ones.
  std::array<double, kSpeakerCount> between(double x, double y, double z) const {
    struct Corner {
      uint32_t line;
      double onward;
    };
    const auto corner = [](double place, uint32_t lines) {
      const double at = std::clamp(place, 0.0, lines - 1.0);
      const auto line = std::min(static_cast<uint32_t>(at), lines - 2);
      return Corner{line, at - line};
    };
    const Corner cx = corner(x * 19, kGridColumns), cy = corner((y - 0.15) * 19 / 0.7, kGridRows),
                 cz = corner(z * 34, kGridLevels);
    std::array<double, kSpeakerCount> powers{};
    // The three bits of the counter choose the near or far line on each axis. The eight weights
    // add up to 1, so a constant power comes out unchanged.
    for (uint32_t corners = 0; corners < 8; ++corners) {
      const uint32_t di = corners & 1, dj = corners >> 1 & 1, dk = corners >> 2;
      const double weight = (di ? cx.onward : 1 - cx.onward) * (dj ? cy.onward : 1 - cy.onward) *
                            (dk ? cz.onward : 1 - cz.onward);
      const auto& point = at(cx.line + di, cy.line + dj, cz.line + dk);
      for (size_t channel = 0; channel < channels; ++channel) powers[channel] += weight * point[channel];
    }
    return powers;
  }

  const uint32_t channels;

 private:
  // Columns are the outermost index and levels run fastest.
  std::array<double, kSpeakerCount>& at(uint32_t i, uint32_t j, uint32_t k) {
    return powers_[(i * kGridRows + j) * kGridLevels + k];
  }
  const std::array<double, kSpeakerCount>& at(uint32_t i, uint32_t j, uint32_t k) const {
    return powers_[(i * kGridRows + j) * kGridLevels + k];
  }

  std::vector<std::array<double, kSpeakerCount>> powers_;
};

// The centre, joined by the mean power over the box that the object fills, by the sine law of its size held
// at every eighth of a half turn and followed in straight lines between.
BedGains reference(const GridPowers& grid, const BedGains& centre, const Place& place, double size) {
  constexpr uint32_t kSamples = 32;  // along each axis of the box
  // The cap makes a size of 1 the same as the largest value of the format, so its share is exactly
  // 1. The reach is half the width of the box: 0.3125 at half size, and 0.625 at full size, enough
  // to cover the room from its middle.
  const double share = std::min(size, 32767 / 32768.0) / (32767 / 32768.0), reach = 0.625 * share;
  const auto samples = [&](double middle) {
    // The box is cut at the walls, and the mean is taken over what is left. At the left wall with
    // half size it runs from 0 to 0.3125, not from -0.3125. Samples sit in the middle of their
    // cells, so none falls on an edge.
    const double from = std::max(middle - reach, 0.0), to = std::min(middle + reach, 1.0);
    std::vector<double> places;
    for (uint32_t n = 0; n < kSamples; ++n) places.push_back(from + (to - from) * (n + 0.5) / kSamples);
    return places;
  };
  std::array<double, kSpeakerCount> spread{};
  for (const double x : samples(place.x))
    for (const double y : samples(place.y))
      for (const double z : samples(place.z)) {
        const auto powers = grid.between(x, y, z);
        for (size_t channel = 0; channel < grid.channels; ++channel) spread[channel] += powers[channel];
      }

  // The knots are at shares of 0, 1/4, 1/2, 3/4 and 1. A share of 0.1 is step 0.4 after knot 0:
  // the centre gets 1 - 0.4 * 0.0761 = 0.970 and the spread 0.4 * 0.3827 = 0.153. With the cap at
  // 3, full size is the end of the last stretch, where the centre's part is 0.
  const double step = share * 4;
  const auto knot = static_cast<uint32_t>(std::min(step, 3.0));
  const auto law = [&](auto part) {
    return part(knot * std::numbers::pi / 8) +
           (part((knot + 1) * std::numbers::pi / 8) - part(knot * std::numbers::pi / 8)) * (step - knot);
  };
  const double centre_gain = law([](double angle) { return std::cos(angle); }),
               spread_gain = law([](double angle) { return std::sin(angle); });
  std::array<double, kSpeakerCount> gains{};
  double energy = 0;
  for (size_t channel = 0; channel < kSpeakerCount; ++channel) {
    // The mean is a power, so its root is taken before it joins the centre's gain. Both parts can
    // sound from the same speaker and add up as amplitudes there, so the energy is no longer 1 and
    // has to be divided out below.
    gains[channel] = centre_gain * centre[channel] +
                     spread_gain * std::sqrt(spread[channel] / (kSamples * kSamples * kSamples));
    energy += gains[channel] * gains[channel];
  }
  BedGains result{};
  for (size_t channel = 0; channel < kSpeakerCount; ++channel)
    result[channel] = static_cast<float>(gains[channel] / std::sqrt(energy));
  return result;
}

TEST(SizeSpread, IsTheMeanPowerOfThePointPanningOverTheObject) {
  for (const uint32_t groups : {kBedGroups512, kBedGroups714}) {
    const Cores plain(groups, false), spreading(groups, true);
    for (const uint32_t zone : {0u, 2u, 6u}) {
      // Holds for one bed and one zone and is shared by the places and sizes below, because
      // filling it pans a point for every grid point.
      const GridPowers grid(plain, zone);
      for (const Place& place : kPlaces) {
        for (const double size : {0.1, 0.5, 1.0}) {
          SCOPED_TRACE(testing::Message()
                       << "bed " << groups << ", zone " << zone << ", " << place.name << ", size " << size);
          const object_element_s element = sized(place, size, zone);
          const BedGains expected = reference(grid, plain.gains(sized(place, 0, zone)), place, size);
          const BedGains gains = spreading.gains(element);
          for (size_t channel = 0; channel < kSpeakerCount; ++channel)
            EXPECT_NEAR(gains[channel], expected[channel], 1e-3) << "bed channel " << channel;
        }
      }
    }
  }
}

TEST(SizeSpread, KeepsAnObjectOnItsSideOfTheRoom) {
  const Cores spreading(kBedGroups714, true);
  const renderer_core_s& bed = spreading.bed();
  for (const double size : {0.1, 0.5, 1.0}) {
    // Even at full size the box ends at 0.1 + 0.625 = 0.725 and never takes in the right wall.
    const BedGains gains = spreading.gains(sized({"", 0.1, 0.5, 0}, size, 0));
    double left = 0, right = 0;
    for (uint32_t speaker = 0; speaker < kSpeakerCount; ++speaker) {
      if (!has_speaker(bed.speakers, speaker) || speaker == kSpeakerLfe) continue;
      const uint32_t channel = bed_index(bed.speakers, speaker);
      const double x = bed.panner.positions[channel].x, power = gains[channel] * gains[channel];
      // Speakers in the middle, at exactly 0.5, count for neither side.
      if (x < 0.5) left += power;
      if (x > 0.5) right += power;
    }
    EXPECT_GT(left, 2 * right) << size;
  }
}

TEST(SizeSpread, GridIsTakenAtInitOnlyWithTheSwitch) {
  for (const uint32_t groups : {kBedGroups512, kBedGroups714}) {
    const object_renderer_config_s plain = {groups, 4, false}, spreading = {groups, 4, true};
    // Each of the seven zones has at least the front pair.
    EXPECT_GE(object_renderer_size(spreading), object_renderer_size(plain) + 7 * 2 * sizeof(grid_weights_s));

    // A full-size object in the middle of the room, through the renderer, sounds from every speaker.
    test::DirtyBlock memory(object_renderer_size(spreading)),
        scratch(object_renderer_scratch_size(spreading));
    object_renderer_s* renderer = object_renderer_init(spreading, 64, memory.get());
    // All four elements the renderer has room for are alike, and the last one is checked, so the
    // spreading has to work beyond the first.
    const std::vector elements(4, sized({"", 0.5, 0.5, 0.5}, 1, 0));
    // With no ramp, the new gains are reached in this first block.
    const mivo_vr_float_matrix_s gains =
        object_gain_update(renderer, {elements, {}, 0, true}, 1, scratch.get());
    const speaker_set_t set = speaker_set_from_groups(groups);
    for (uint32_t speaker = 0; speaker < kSpeakerCount; ++speaker) {
      if (!has_speaker(set, speaker) || speaker == kSpeakerLfe) continue;
      EXPECT_GT(gains.data[3][bed_index(set, speaker)], 0.05) << groups << " " << speaker;
    }
  }
}

}  // namespace
