// The classifier's rhythm of work, counted in time slots.
#pragma once

#include <cstdint>

namespace mivo {

inline constexpr uint32_t kSlotsPerFrame = 16;     // 21 ms at 48 kHz
inline constexpr uint32_t kFramesPerDecision = 5;  // 107 ms
inline constexpr uint32_t kHistoryFrames = 32;     // what a decision looks back on: 683 ms

// The work of a decision is shared between the slot that completes its last frame and the slot after it.
class ClassifierCadence {
 public:
  struct Due {
    bool frame;
    bool first_stage;
    bool second_stage;
  };

  // Counts a slot and tells what falls on it.
  Due advance() {
    const bool second_stage = slots_ == kSlotsPerDecision;
    slots_ = slots_ % kSlotsPerDecision + 1;
    return {slots_ % kSlotsPerFrame == 0, slots_ == kSlotsPerDecision, second_stage};
  }

 private:
  static constexpr uint32_t kSlotsPerDecision = kSlotsPerFrame * kFramesPerDecision;

  uint32_t slots_ = 0;
};

}  // namespace mivo
