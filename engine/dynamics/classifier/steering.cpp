/*
 * Turns the classifier's verdicts into slowly moving control values. The update holds a
 * probability per class and one for conversation; three value functions then derive their outputs
 * from these. Each value function also advances its own smoothing, so calling one twice moves it
 * twice as fast. The leveler's function alone decides whether a call is in progress.
 */
#include "engine/dynamics/classifier/steering.h"

#include <algorithm>
#include <cmath>

namespace mivo {
namespace {

constexpr PerBaseRate<SteeringTiming> kTimings = {{
    {0.99447018f, 0.99269646f, 0.99592173f, 0.98174793f, 0.99700707f, 0.36621094f},
    {0.99598438f, 0.99469507f, 0.99703908f, 0.98672247f, 0.99782741f, 0.50468445f},
    {0.99631006f, 0.99512506f, 0.99727929f, 0.98779464f, 0.99800372f, 0.54931641f},
}};

// Averages over about 400 calls: after that many, a step in the input has come through to 63%.
constexpr float kConversationMeanKeep = 0.9975f;

// The conversation's mean starts a countdown beyond the first of a pair and cancels it behind the second.
constexpr float kCallStartsAbove = 0.6f, kStartCancelledBelow = 0.45f;
constexpr float kCallEndsBelow = 0.25f, kEndCancelledAbove = 0.55f;

float smoothed(float state, float input, float keep) { return state * keep + input * (1 - keep); }

// A negative countdown is idle, so kIdle must be negative. Crossing a threshold starts the count,
// and the call state flips on the update that finds it at 0. In between only the cancelling
// threshold matters: on the way into a call, a mean of 0.5 lets the count run on, while 0.44 stops
// it.
void track_call(content_steering_s& steering) {
  const float mean = steering.conversation_mean;
  int32_t& countdown = steering.call_countdown;
  if (countdown > 0) {
    const bool is_cancelled = steering.in_call ? mean > kEndCancelledAbove : mean < kStartCancelledBelow;
    countdown = is_cancelled ? content_steering_s::kIdle : countdown - 1;
  } else if (countdown == 0) {
    steering.in_call = !steering.in_call;
    countdown = content_steering_s::kIdle;
  } else if (steering.in_call ? mean < kCallEndsBelow : mean > kCallStartsAbove) {
    const float wait = steering.timing.call_wait;
    // The wait is longest at a mean of 0.5 and shrinks with the distance from it. A call_wait of
    // 0.5 and a mean of 0.7 give 2048 * 0.8, cut to 1638 updates.
    countdown = static_cast<int32_t>((wait - std::abs(0.5f - mean) * wait) * 4096);
  }
}

// Falls from 1 to 0, steeply between 0.9 and 0.1.
float virtualizer_strength(float pure_music) {
  // The pieces meet at 0.9 for an input of 0.225 and at 0.1 for 0.525, so a change to one slope or
  // limit needs its neighbours changed too, or the strength will jump.
  constexpr float kGentleSlope = 0.4444444f, kTwoThirds = 0.6666667f;
  constexpr float kSteepFrom = 0.225f, kSteepUpTo = 0.525f, kOffFrom = 0.749f;
  if (pure_music <= kSteepFrom) return 1 - kGentleSlope * pure_music;
  if (pure_music < kSteepUpTo) return 1 - 4 * (kTwoThirds * pure_music - 0.125f);
  return pure_music < kOffFrom ? 1 - (kGentleSlope * pure_music + kTwoThirds) : 0;
}

}  // namespace

void content_steering_init(uint32_t base_rate, content_steering_s* steering) {
  *steering = {.timing = kTimings[base_rate_index(base_rate)]};
}

void content_steering_update(content_steering_s* steering, const content_classifier_result_s* result) {
  const float keep = steering->timing.probability;
  // Rises at once but falls smoothly: from 0.2, a probability of 0.9 is taken over directly; a
  // following 0.1 with a keep of 0.99 brings it only to 0.892.
  const auto follow = [&](float& held, ContentClass id) {
    const float probability = result->of(id).probability;
    held = probability > held ? probability : smoothed(held, probability, keep);
  };
  follow(steering->speech, ContentClass::kSpeech);
  follow(steering->music, ContentClass::kMusic);
  follow(steering->noise, ContentClass::kNoise);
  follow(steering->effects, ContentClass::kEffects);

  // Pauses and noises say nothing about whether this is a call.
  if (result->content_class != ContentClass::kNoise && result->content_class != ContentClass::kEffects)
    steering->conversation = smoothed(steering->conversation, result->extra.probability, keep);
}

float content_steering_ieq_value(content_steering_s* steering) {
  // Squaring lets a faint suspicion of speech pass: 0.2 takes 4% off the music's value, 0.5 takes
  // 25%.
  const float target = (1 - steering->speech * steering->speech) * steering->music;
  const float keep = steering->ieq < target ? steering->timing.ieq_rise : steering->timing.ieq_fall;
  steering->ieq = smoothed(steering->ieq, target, keep);
  return steering->ieq;
}

float content_steering_leveler_value(content_steering_s* steering) {
  steering->conversation_mean =
      smoothed(steering->conversation_mean, steering->conversation, kConversationMeanKeep);
  // Needs the mean updated just above, and has to precede the blend, which fades towards the call
  // state it sets.
  track_call(*steering);
  steering->call_blend = smoothed(steering->call_blend, steering->in_call, steering->timing.call_blend);

  // Speech shields a programme from the noise reduction, but not a call. With speech 0.25, noise
  // 0.8 and effects 0.3, the programme gets 1 - 0.75 * 0.8 = 0.4 and the call 0.2.
  const float for_programme = 1 - (1 - steering->speech) * steering->noise;
  const float for_call = 1 - std::max(steering->noise, steering->effects);
  return for_programme * (1 - steering->call_blend) + for_call * steering->call_blend;
}

float content_steering_virtualizer_value(content_steering_s* steering) {
  // The strongest other class alone counts against the music. As the strength falls with pure
  // music, clear music ends at 0 and its absence at 1.
  const float other = std::max({steering->speech, steering->noise, steering->effects});
  const float target = (1 - other * other) * steering->music;
  steering->pure_music = smoothed(steering->pure_music, target, steering->timing.virtualizer);
  return virtualizer_strength(steering->pure_music);
}

}  // namespace mivo
