/*
 * Adds a room to two ears, one slot at a time. The caller fills the slot from delay_bank_input,
 * then delay_bank_process_slot runs three steps whose order matters. The network diffuses the
 * sends, mixes in what its four delays return and writes the result back; the early step moves the
 * input line on and gathers the reflections; the output filters reflections and tail to the ears.
 * The first two steps use the same scratch slot in turn, so the network must be done with it
 * first.
 */
#include "engine/spatial/binaural/delay_bank.h"

#include <algorithm>

#include "engine/core/base/level_math.h"
#include "engine/core/base/memory.h"

namespace mivo {

// Each stage is a ring of as many lines as its delay has slots.
struct allpass_chain_s {
  Complex4* lines;
  uint32_t channels;
  std::array<uint32_t, kMaxAllpassStages> read;
};

struct delay_bank_s {
  allpass_chain_s diffuser;
  delay_line_s input;
  delay_line_s feedback;
  uint32_t groups;
  bool plays_reflections;
};

namespace {

constexpr float kMonoSendGain = kHalfPower;

using RoomSlot = std::array<RoomGroup, kBinGroups>;

delay_line_s carve_line(Carver& carver, uint32_t length, uint32_t groups) {
  return {carver.create<RoomGroup>(size_t{held_slots(length)} * groups), groups, held_slots(length), 0};
}

delay_bank_s* carve_bank(Carver& carver, const delay_bank_config_s& config) {
  // delay_bank_size measures by running this function, so the carving stays outside the test on
  // `bank`.
  const uint32_t groups = bin_groups(std::min(config.bins, kBins));
  auto* bank = carver.create<delay_bank_s>();
  auto* lines = carver.create<Complex4>(size_t{config.allpass_lines} * config.diffused_channels * groups);
  const delay_line_s input = carve_line(carver, config.input_slots, groups);
  const delay_line_s feedback = carve_line(carver, config.feedback_slots, groups);
  if (bank) *bank = {{lines, config.diffused_channels, {}}, input, feedback, groups, true};
  return bank;
}

Complex4 weighted_sum(const std::array<f32x4, kRoomChannels>& weights, const RoomGroup& x) {
  return (x[0] * weights[0] + x[1] * weights[1]) + (x[2] * weights[2] + x[3] * weights[3]);
}

// Works on the first `chain.channels` room channels.
void diffuse(allpass_chain_s& chain, const delay_bank_tuning_s& tuning, uint32_t groups, RoomSlot& slot) {
  const uint32_t channels = chain.channels;
  uint32_t first_line = 0;
  for (uint32_t stage = 0; stage < tuning.allpass_count; ++stage) {
    const f32x4 gain = splat(tuning.allpass_gains[stage]);
    Complex4* stored = chain.lines + (first_line + chain.read[stage]) * channels * groups;
    for (uint32_t channel = 0; channel < channels; ++channel) {
      for (uint32_t group = 0; group < groups; ++group, ++stored) {
        // An all-pass: with a gain of 0.5, an input of 1 comes out as 0.5 at once, 0.75 one delay
        // later and -0.375 after two. The delayed value is copied first because `kept` takes its
        // place in the ring.
        const Complex4 delayed = *stored, kept = slot[group][channel] - delayed * gain;
        slot[group][channel] = delayed + kept * gain;
        *stored = kept;
      }
    }
    // A delay must be at least 1: the index is raised before the comparison and would never meet
    // 0.
    if (++chain.read[stage] == tuning.allpass_delays[stage]) chain.read[stage] = 0;
    first_line += tuning.allpass_delays[stage];
  }
}

void delay_bank_network(delay_bank_s& bank, const delay_bank_tuning_s& tuning, RoomSlot& work) {
  const uint32_t groups = bank.groups;
  const bool is_mono = bank.diffuser.channels == 1;
  const RoomGroup* sends = delay_line_current(bank.input);
  if (is_mono) {
    // Only channel 0 is filled; it feeds all four lines below, and the other channels of `work`
    // are not read.
    for (uint32_t group = 0; group < groups; ++group) work[group][0] = sends[group][0] * splat(kMonoSendGain);
  } else if (tuning.allpass_count > 0) {
    std::copy_n(sends, groups, work.begin());
  } else {
    // Without all-passes, sends that are not mono stay out of the tail, and the network only
    // recirculates what it holds.
    std::fill_n(work.begin(), groups, RoomGroup{});
  }
  diffuse(bank.diffuser, tuning, groups, work);

  std::array<const RoomGroup*, kRoomChannels> taps;
  std::array<std::array<f32x4, kRoomChannels>, kRoomChannels> weights_into;
  for (uint32_t from = 0; from < kRoomChannels; ++from) {
    // Taken before the line advances, so a delay of 1 is the slot written last time.
    taps[from] = delay_line_tap(bank.feedback, tuning.feedback_delays[from]);
    for (uint32_t to = 0; to < kRoomChannels; ++to)
      weights_into[to][from] = splat(tuning.feedback_matrix[from][to]);
  }
  // The longest tap may be the slot that is written, so each group is read whole first.
  RoomGroup* written = delay_line_advance(bank.feedback);
  for (uint32_t group = 0; group < groups; ++group) {
    const RoomGroup returned = {taps[0][group][0], taps[1][group][1], taps[2][group][2], taps[3][group][3]};
    for (uint32_t line = 0; line < kRoomChannels; ++line) {
      const Complex4 sum = work[group][is_mono ? 0 : line] + weighted_sum(weights_into[line], returned);
      written[group][line] = sum * load_split(tuning.decay.group(group) + line * kSplitBlock);
    }
  }
}

void delay_bank_early(delay_bank_s& bank, const delay_bank_tuning_s& tuning, RoomSlot& room) {
  const uint32_t groups = bank.groups;
  // Moves on even when reflections are off, so that the next sends get a new slot. The sends just
  // used are now one place back, which is why a reflection delay of 0 taps 1 below.
  delay_line_advance(bank.input);
  std::fill_n(room.begin(), groups, RoomGroup{});
  if (!bank.plays_reflections) return;

  for (uint32_t tap = 0; tap < tuning.reflection_count; ++tap) {
    const EarlyReflection& reflection = tuning.reflections[tap];
    const RoomGroup* sends = delay_line_tap(bank.input, reflection.delay + 1);
    for (uint32_t channel = 0; channel < kRoomChannels; ++channel) {
      const auto& mix = reflection.mix[channel];
      if (mix == RoomMatrix::value_type{}) continue;
      const std::array weights = {splat(mix[0]), splat(mix[1]), splat(mix[2]), splat(mix[3])};
      for (uint32_t group = 0; group < groups; ++group)
        room[group][channel] +=
            weighted_sum(weights, sends[group]) * load_split(reflection.filter.group(group));
    }
  }
}

void delay_bank_output(const delay_bank_s& bank, const delay_bank_tuning_s& tuning, const RoomSlot& early,
                       float* left, float* right) {
  // The network has already advanced this line, so a tail delay of 0 is the slot it just wrote,
  // and the line needs at least `tail_delay` + 1 slots.
  const RoomGroup* tail = delay_line_tap(bank.feedback, tuning.tail_delay + 1);
  for (uint32_t group = 0; group < bank.groups; ++group) {
    const float* tail_gains = tuning.tail_gains.group(group);
    const float* filters = tuning.ear_filters.group(group);
    Complex4 at_left = load_complex4(left, group * kLanes), at_right = load_complex4(right, group * kLanes);
    // The filters lie left then right for each channel, so channel 2 has blocks 4 and 5.
    for (uint32_t channel = 0; channel < kRoomChannels; ++channel, filters += kEars * kSplitBlock) {
      const Complex4 sound =
          early[group][channel] + tail[group][channel] * load4(tail_gains + channel * kLanes);
      at_left += sound * load_split(filters);
      at_right += sound * load_split(filters + kSplitBlock);
    }
    store_complex4(left, group * kLanes, at_left);
    store_complex4(right, group * kLanes, at_right);
  }
}

}  // namespace

size_t delay_bank_size(const delay_bank_config_s* config) { return carved_size(carve_bank, *config); }

size_t delay_bank_scratch_size() { return placed_size<RoomSlot>(); }

delay_bank_s* delay_bank_init(const delay_bank_config_s* config, void* memory) {
  Carver carver(memory);
  return carve_bank(carver, *config);
}

RoomGroup* delay_bank_input(delay_bank_s* bank) {
  RoomGroup* sends = delay_line_current(bank->input);
  // The ring comes round to a slot that still holds old sends. A second call before the slot is
  // processed would wipe what was added.
  std::fill_n(sends, bank->groups, RoomGroup{});
  return sends;
}

void delay_bank_process_slot(delay_bank_s* bank, const delay_bank_tuning_s* tuning, float* left, float* right,
                             void* scratch) {
  auto& work = scratch_as<RoomSlot>(scratch);
  delay_bank_network(*bank, *tuning, work);
  delay_bank_early(*bank, *tuning, work);
  delay_bank_output(*bank, *tuning, work, left, right);
}

void delay_bank_process(delay_bank_s* bank, const delay_bank_tuning_s* tuning, mivo_vr_band_buffer_s* buffer,
                        void* scratch) {
  // Clamping first keeps the subtraction from wrapping: 1 channel gives 0 sends, 3 give 1 and 9
  // give 4.
  const uint32_t send_count = std::clamp(buffer->channels, kEars, kEars + kRoomChannels) - kEars;
  if (send_count == 1) bank->plays_reflections = false;
  for (uint32_t slot = 0; slot < buffer->slots; ++slot) {
    RoomGroup* sends = delay_bank_input(bank);
    // Sends that the buffer lacks stay cleared; with none at all, the stored tail still plays out.
    for (uint32_t send = 0; send < send_count; ++send) {
      for (uint32_t group = 0; group < bank->groups; ++group)
        sends[group][send] = load_complex4(buffer->data[kEars + send][slot], group * kLanes);
    }
    delay_bank_process_slot(bank, tuning, buffer->data[kLeft][slot], buffer->data[kRight][slot], scratch);
  }
  buffer->channels = kEars;
}

}  // namespace mivo
