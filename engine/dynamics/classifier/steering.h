// Turns the classifier's probabilities into how strongly the content calls for each steered module, 0 to 1.
#pragma once

#include <cstdint>

#include "engine/dynamics/classifier/models.h"

namespace mivo {

// The share of its old value that a smoother keeps; per block unless noted.
struct SteeringTiming {
  float probability;  // per slot
  float ieq_fall;
  float ieq_rise;
  float call_blend;
  float virtualizer;
  float call_wait;  // the wait before a change of `in_call` when the evidence is weakest, in 4096 blocks
};

struct content_steering_s {
  SteeringTiming timing;

  // The probabilities. Those of the classes rise at once and fall slowly.
  float music = 0;
  float speech = 0;
  float noise = 0;
  float effects = 0;
  float conversation = 0;

  float ieq = 0;
  float pure_music = 0.41f;

  // A conversation has to last for several seconds before it counts as a call, and likewise its end.
  static constexpr int32_t kIdle = -1;
  float conversation_mean = 0;
  int32_t call_countdown = kIdle;  // blocks
  bool in_call = false;
  float call_blend = 0;
};

void content_steering_init(uint32_t base_rate, content_steering_s* steering);

// Once per slot.
void content_steering_update(content_steering_s* steering, const content_classifier_result_s* result);

// Once per block each: those that take a mutable record advance a smoother.

// High for music without speech.
float content_steering_ieq_value(content_steering_s* steering);
// Low for steady noise without speech, which the leveler should not bring up; in a call, for effects too.
float content_steering_leveler_value(content_steering_s* steering);
inline float content_steering_dialog_value(const content_steering_s* steering) { return steering->speech; }
inline float content_steering_surround_value(const content_steering_s* steering) { return steering->music; }
// Low for pure music.
float content_steering_virtualizer_value(content_steering_s* steering);

}  // namespace mivo
