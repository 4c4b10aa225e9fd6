/*
 * Sends a unit impulse through the delay bank and checks in which slot, in which ear and with what
 * gain it comes back. room_response builds a bank from a tuning, processes block after block and
 * collects both ears' slots in one sequence. Most tests start from bare_room, which opens a single
 * bin, and add feedback, all-pass stages or reflections, so that the echoes can be worked out by
 * hand. The last test takes the tuned headphone room instead and judges energies bin by bin.
 */
#include "engine/spatial/binaural/delay_bank.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/engine/spatial/speakers/sub_bands.h"
#include "tests/support/tuning.h"

namespace {

using namespace mivo;
using namespace test;

using EarSlot = std::array<std::array<Phasor, kBins>, kEars>;

// Both ears, slot by slot, for a unit impulse in all bins of one of `sends` sends.
std::vector<EarSlot> room_response(const delay_bank_tuning_s& room, uint32_t sends, uint32_t send,
                                   uint32_t blocks) {
  delay_bank_config_s config;
  delay_bank_config_extract(&room, &config);
  DirtyBlock memory(delay_bank_size(&config)), scratch(delay_bank_scratch_size());
  delay_bank_s* bank = delay_bank_init(&config, memory.get());

  std::vector<EarSlot> response;
  for (uint32_t i = 0; i < blocks; ++i) {
    SteadyBlock block({0, 0, 0, 0, 0, 0});
    // The sends follow the two ears in the buffer. Processing leaves only the ears, so the count
    // has to be set anew for each block.
    block.buffer.channels = kEars + sends;
    // The impulse goes into slot 0 of the first block only; later blocks bring silence and let the
    // echoes out.
    for (uint32_t bin = 0; i == 0 && bin < kBins; ++bin)
      store_complex(block.buffer.data[kEars + send][0], bin, {1, 0});
    delay_bank_process(bank, &room, &block.buffer, scratch.get());
    EXPECT_EQ(block.buffer.channels, kEars);
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
      EarSlot& ears = response.emplace_back();
      // One loop covers both ears: the quotient by kBins is the ear and the remainder is the bin.
      for (uint32_t bin = 0; bin < kBins * kEars; ++bin) {
        const Complex value = load_complex(block.buffer.data[bin / kBins][slot], bin % kBins);
        ears[bin / kBins][bin % kBins] = {value.re, value.im};
      }
    }
  }
  return response;
}

constexpr uint32_t kBin = 41;

// In one bin, room channel 1 plays to the left ear and channel 2 to the right, a quarter turn ahead.
delay_bank_tuning_s bare_room() {
  delay_bank_tuning_s room{.bins = kBins, .feedback_slots = 5, .tail_delay = 2, .input_slots = 4};
  // Each bin has 16 filter values, four for each room channel. Index 4 feeds channel 1 to the left
  // ear, and index 11 feeds channel 2 to the right ear times i.
  room.ear_filters[grouped_index(kBin, 4 * 1, 16)] = 1;
  room.ear_filters[grouped_index(kBin, 4 * 2 + 3, 16)] = 1;
  for (uint32_t line = 0; line < kRoomChannels; ++line) {
    room.decay[grouped_index(kBin, 2 * line, 8)] = 0.5f;
    room.tail_gains[grouped_index(kBin, line, 4)] = 1;
  }
  return room;
}

// Nothing sounds in the slots that `expected` leaves out.
void expect_echoes(const std::vector<EarSlot>& response, uint32_t ear, std::map<size_t, Phasor> expected) {
  // The map is taken by value because looking up a missing slot inserts a zero, which is just the
  // value expected there.
  for (size_t slot = 0; slot < response.size(); ++slot)
    EXPECT_LT(std::abs(response[slot][ear][kBin] - expected[slot]), 1e-6)
        << "ear " << ear << ", slot " << slot;
}

TEST(DelayBank, TheTailCirclesThroughTheMatrix) {
  delay_bank_tuning_s room = bare_room();
  room.feedback_delays = {1, 3, 5, 1};  // 5 is the whole line
  room.feedback_matrix[1][2] = 1;
  room.feedback_matrix[2][1] = -1;
  const auto response = room_response(room, 1, 0, 3);
  const double first = std::sqrt(0.5) / 2;
  expect_echoes(response, kLeft, {{2, first}, {7, -first / 2}, {10, -first / 4}});
  expect_echoes(response, kRight, {{2, {0, first}}, {5, {0, first / 2}}, {10, {0, -first / 4}}});
}

// The tail delay of 2 and the plain delay of 1 put the first echo at slot 3. An all-pass of gain
// 0.6 then gives 0.6, 1 - 0.36 = 0.64 and -0.6 * 0.64, two slots apart. Send 1 reaches only
// channel 1, so the right ear stays silent.
TEST(DelayBank, FourChannelDiffusionKeepsTheSendsApart) {
  delay_bank_tuning_s room = bare_room();
  room.diffusion_mode = 0.5f;
  room.allpass_count = 2;
  room.allpass_lines = 3;
  room.allpass_delays = {1, 2};
  room.allpass_gains = {0, 0.6f};  // the first is a plain delay
  const auto response = room_response(room, 4, 1, 2);
  expect_echoes(response, kLeft, {{3, 0.6 / 2}, {5, 0.64 / 2}, {7, -0.6 * 0.64 / 2}});
  expect_echoes(response, kRight, {});
}

TEST(DelayBank, ReflectionsMixTheSendsUnlessThereIsOnlyOne) {
  std::array<EarlyReflection, 2> reflections = {{{.delay = 0}, {.delay = 3}}};
  // A mix row is a room channel and a column is a send: here sends 0 and 3 reach channel 1, which
  // the left ear hears.
  reflections[0].mix[1] = {0.25f, 0, 0, 0.5f};
  reflections[0].filter[grouped_index(kBin, 0, 2)] = 1;
  reflections[1].mix[2][3] = 1;
  reflections[1].filter[grouped_index(kBin, 1, 2)] = 0.5f;
  delay_bank_tuning_s room = bare_room();
  // Silences the tail so that only the reflections remain.
  room.tail_gains = {};
  room.reflection_count = 2;
  room.reflections = reflections.data();

  expect_echoes(room_response(room, 4, 3, 3), kLeft, {{0, 0.5}});
  // The second reflection's filter value is imaginary, 0.5i, and the right ear multiplies by i
  // once more, which gives -0.5.
  expect_echoes(room_response(room, 4, 3, 3), kRight, {{3, -0.5}});
  expect_echoes(room_response(room, 2, 0, 1), kLeft, {{0, 0.25}});
  expect_echoes(room_response(room, 1, 0, 1), kLeft, {});
}

TEST(DelayBank, TheHeadphoneRoomDiesAwayAndKeepsTheEarsApartInEveryBin) {
  constexpr size_t kFallenSlot = 200;  // 0.4 s at 32 kHz, the slowest rate
  const auto response = room_response(*headphone_tuning().room, 4, 0, 80);
  for (uint32_t bin = 0; bin < kBins; ++bin) {
    double left = 0, right = 0, late = 0;
    Phasor shared;
    for (size_t slot = 0; slot < response.size(); ++slot) {
      const Phasor l = response[slot][kLeft][bin], r = response[slot][kRight][bin];
      left += std::norm(l);
      right += std::norm(r);
      // Sums the product of the ears over time. Divided by the root of their energies, it is near
      // 0 for unrelated ears and 1 for identical ones.
      shared += l * std::conj(r);
      if (slot >= kFallenSlot) late += std::norm(l) + std::norm(r);
    }
    // What is left after the fallen slot must lie 60 dB below the bin's whole energy.
    EXPECT_LT(late, 1e-6 * (left + right)) << bin;
    EXPECT_LT(std::abs(shared), 0.4 * std::sqrt(left * right)) << bin;
    EXPECT_NEAR(10 * std::log10(left / right), 0, 1.5) << bin;
  }
}

}  // namespace
