// Switches inaudibly between a processor's output (wet) and the unprocessed input (dry).
#pragma once

#include <atomic>
#include <cstdint>

#include "apo/portable/audio_processor.h"
#include "apo/portable/channel_mixer.h"

enum class BypassFaderState : uint32_t {
  kStart = 0,
  kPriming = 1,  // dry, while the processor's pipeline fills with current audio
  kFadingIn = 2,
  kProcessing = 3,
  kPreparingBypass = 4,  // wet, while the dry ring fills with current audio
  kFadingOut = 5,
  kBypassed = 6,  // dry; the processor rests
  // Without a crossfade, and where the two sides are out of step, the way leads through silence. The names
  // are those of the machine with a crossfade; the one without gives them meanings of its own
  // (bypass_fader_without_crossfade.cpp).
  kWetFadingOut = 7,
  kWetFadingIn = 8,
  kSilence = 9,
  kDryFadingOut = 10,
  kDryFadingIn = 11,
};

// Holds its delay line of 1.2 MB, so it does not belong on a stack.
class BypassFader {
 public:
  struct Config {
    IAudioProcessor* processor = nullptr;
    uint32_t delayFrames = 0;  // the processor's delay, which the dry signal is given too
    bool crossfade = true;     // false: fade out to silence and in again, with an undelayed dry signal
    uint32_t fadeFrames = 0;
    uint32_t inputChannels = 2;
    uint32_t outputChannels = 2;
    bool applyGains = true;                   // lets the callers' gains scale the dry signal
    SurroundPairExchange surroundPairs = {};  // which side has 7.1 in Windows' order
    // The longest delay that the processor can come to; the dry signal follows it from chunk to chunk.
    uint32_t maxDelayFrames = 0;
    // Null, or room for the longest delay in the output's channels, for a delay that the line cannot hold.
    float* storage = nullptr;
  };

  // At every lock. False if the delay fits neither the storage nor the delay line. The state and the
  // target carry over; the counts of priming, preparing and fading start again for the processor now locked.
  bool Initialize(const Config& config);
  // Whether a delay of `frames` in `channels` needs storage beyond the delay line.
  static bool NeedsStorage(uint32_t frames, uint32_t channels) {
    return uint64_t{frames} * channels > kDelayLineSamples;
  }
  // At every unlock.
  void Reset();
  bool ClearDelayLine();

  // Any thread; counts from the next chunk on.
  void SetTarget(bool bypass) { m_targetBypass = bypass; }

  // The real-time thread. The buffers must not overlap. `gainsDb`: null, or one per input channel.
  void Process(uint32_t inputCount, APO_CONNECTION_PROPERTY** inputs, uint32_t outputCount,
               APO_CONNECTION_PROPERTY** outputs, const float* gainsDb);
  // Mixes the input to the output's channels, without delay. `gains` are linear.
  void PassThrough(float* output, const float* input, uint32_t frames, const float* gains) const;

  BypassFaderState State() const { return m_state; }
  // The delay that the output has now: the dry side's where it plays, else the processor's, which
  // `processorDelay` tells until the first chunk after Initialize. Any thread.
  uint32_t OutputDelayFrames(uint32_t processorDelay) const;

 private:
  static constexpr uint32_t kDelayLineSamples = 307'200;

  // At most one fade length of a call.
  struct Chunk {
    APO_CONNECTION_PROPERTY input;
    APO_CONNECTION_PROPERTY output;
    const float* gainsDb;
    const float* dryGains;  // the same, linear
  };
  enum class Fade { kIn, kOut };

  // Shared by both state machines (bypass_fader.cpp).
  void RunProcessor(Chunk& chunk) const;
  void MixDry(float* output, const Chunk& chunk, uint32_t firstFrame, uint32_t frames) const;
  void StartFade(BypassFaderState fade);
  void ReverseFade(BypassFaderState fade);
  // The ring.
  void OutputDelayedDry(const Chunk& chunk);
  bool CrossfadeDelayed(const Chunk& chunk, Fade wet);
  uint32_t FramesBeforeWrap(const Chunk& chunk, uint32_t firstFrame) const;
  void FeedRing(const Chunk& chunk, uint32_t firstFrame, uint32_t frames);

  // With a crossfade (bypass_fader_crossfade.cpp).
  void Step(Chunk& chunk);
  void FollowDelay(uint32_t frames);
  void FollowTarget(bool bypass);
  void FollowOutOfStep();
  void CountPriming(uint32_t frames);
  bool MayFadeIn() const;
  void PlayDryWhileProcessorRuns(Chunk& chunk);
  void PlayWetWhileRingFills(Chunk& chunk);
  void StartSmoothFade(BypassFaderState fade, float gain);
  void ApplySmoothFade(const Chunk& chunk);
  uint32_t HeardDelay() const;
  void SettleFlags(Chunk& chunk, bool dryHeard, bool wetHeard, bool dryHasAudio) const;

  // Without a crossfade (bypass_fader_without_crossfade.cpp).
  void StepWithoutCrossfade(Chunk& chunk);
  void FollowTargetWithoutCrossfade(bool bypass);
  void HoldSilence(Chunk& chunk, bool bypass);
  void ApplyFadeCurve(const Chunk& chunk, Fade fade, BypassFaderState next);
  uint32_t HeardDelayWithoutCrossfade() const;

  Config m_config;
  BypassFaderState m_state = BypassFaderState::kStart;
  std::atomic<bool> m_targetBypass = false;
  uint32_t m_primingFrames = 0;
  uint32_t m_preparingFrames = 0;
  uint32_t m_fadeProgress = 0;  // frames into the present fade or silence
  uint32_t m_ringPosition = 0;
  uint32_t m_capacityFrames = 0;
  uint32_t m_drySilentFrames = UINT32_MAX;  // of the input that went into the ring last, saturating
  uint32_t m_wetDelay = 0;                  // the processor's, when it last ran
  bool m_bypassWanted = false;              // the target, as the present chunk read it

  // What the output's delay is, for the other threads; kUnknownDelay until the first chunk after Initialize.
  static constexpr uint32_t kUnknownDelay = UINT32_MAX;
  std::atomic<uint32_t> m_outputDelay = kUnknownDelay;
  // Initialize's view, for those threads until then.
  enum class FirstSide { kDry, kWet, kByTarget };
  FirstSide m_firstSide = FirstSide::kByTarget;
  uint32_t m_firstDryDelay = 0;
  float* m_ring = nullptr;  // the delay line, while locked: the dry signal in the output's channels
  float m_delayLine[kDelayLineSamples] = {};
};
