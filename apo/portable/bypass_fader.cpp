#include "apo/portable/bypass_fader.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include "apo/portable/channel_mixer.h"
#include "engine/primitives/elementary.h"

using enum BypassFaderState;

namespace {

constexpr uint32_t kGainChannels = 8;

}  // namespace

bool BypassFader::Initialize(const Config& config) {
  m_config = config;
  m_ringPosition = 0;
  m_wetDelay = config.delayFrames;
  // The processor that they counted has been replaced, and both sides start silent: the path now locked
  // primes, prepares and fades for its own whole length.
  m_primingFrames = m_preparingFrames = m_fadeProgress = 0;
  m_outputDelay = kUnknownDelay;
  // Where the first chunk leads from this state. From silence a set target leads to the dry side.
  switch (m_state) {
    case kStart:
    case kSilence: m_firstSide = FirstSide::kByTarget; break;
    case kProcessing:
    case kPreparingBypass:
    case kWetFadingIn:
    case kWetFadingOut: m_firstSide = FirstSide::kWet; break;
    default: m_firstSide = FirstSide::kDry; break;
  }
  m_firstDryDelay = config.crossfade ? config.delayFrames : 0;
  return ClearDelayLine();
}

void BypassFader::Reset() {
  m_outputDelay = kUnknownDelay;
  m_ringPosition = 0;
  m_config.fadeFrames = 0;
  m_config.storage = m_ring = nullptr;
}

bool BypassFader::ClearDelayLine() {
  m_capacityFrames = std::max(m_config.delayFrames, m_config.maxDelayFrames);
  const uint64_t samples = uint64_t{m_capacityFrames} * m_config.outputChannels;
  m_ring = m_config.storage ? m_config.storage : samples <= std::size(m_delayLine) ? m_delayLine : nullptr;
  if (!m_ring) m_capacityFrames = 0;
  // Touches every page now, not on the real-time thread.
  if (m_ring) std::fill_n(m_ring, samples, 0.0f);
  m_drySilentFrames = UINT32_MAX;
  return m_ring != nullptr;
}

VELMAR_RT_CODE void BypassFader::Process(uint32_t, APO_CONNECTION_PROPERTY** inputs, uint32_t,
                                         APO_CONNECTION_PROPERTY** outputs, const float* gainsDb) {
  if (!m_config.processor) return;
  APO_CONNECTION_PROPERTY input = *inputs[0];
  // A buffer that is not valid may hold anything. It counts as silence, so that time goes on for both sides
  // and what they hold leaves as it would after a silent buffer.
  if (input.u32BufferFlags != BUFFER_VALID) input.u32BufferFlags = BUFFER_SILENT;
  APO_CONNECTION_PROPERTY& output = *outputs[0];
  output = {output.pBuffer, input.u32ValidFrameCount, input.u32BufferFlags, input.u32Signature};

  float dryGains[kGainChannels];
  for (uint32_t c = 0; c < kGainChannels; ++c) {
    dryGains[c] =
        gainsDb && c < m_config.inputChannels ? mivo::elementary::pow(10.0f, gainsDb[c] * 0.05f) : 1.0f;
  }

  // A period is valid when any of its chunks carries audio.
  Chunk chunk = {input, output, gainsDb, gainsDb ? dryGains : nullptr};
  for (uint32_t left = input.u32ValidFrameCount; left > 0;) {
    const uint32_t frames = m_config.fadeFrames ? std::min(left, m_config.fadeFrames) : left;
    chunk.input.u32ValidFrameCount = chunk.output.u32ValidFrameCount = frames;
    chunk.output.u32BufferFlags = input.u32BufferFlags;
    m_config.crossfade ? Step(chunk) : StepWithoutCrossfade(chunk);
    if (output.u32BufferFlags != BUFFER_VALID || left == input.u32ValidFrameCount)
      output.u32BufferFlags = chunk.output.u32BufferFlags;
    chunk.input.pBuffer += sizeof(float) * frames * m_config.inputChannels;
    chunk.output.pBuffer += sizeof(float) * frames * m_config.outputChannels;
    left -= frames;
  }
}

VELMAR_RT_CODE void BypassFader::PassThrough(float* output, const float* input, uint32_t frames,
                                             const float* gains) const {
  MixChannels(m_config.applyGains, m_config.outputChannels, output, m_config.inputChannels, input, frames,
              gains, m_config.surroundPairs);
}

VELMAR_RT_CODE void BypassFader::RunProcessor(Chunk& chunk) const {
  APO_CONNECTION_PROPERTY* input = &chunk.input;
  APO_CONNECTION_PROPERTY* output = &chunk.output;
  m_config.processor->Process(1, &input, 1, &output, chunk.gainsDb);
}

// A buffer that is not valid may hold anything, which must never be played.
VELMAR_RT_CODE void BypassFader::MixDry(float* output, const Chunk& chunk, uint32_t firstFrame,
                                        uint32_t frames) const {
  if (chunk.input.u32BufferFlags == BUFFER_VALID) {
    PassThrough(output, SamplesOf(chunk.input) + firstFrame * m_config.inputChannels, frames, chunk.dryGains);
  } else {
    std::fill_n(output, frames * m_config.outputChannels, 0.0f);
  }
}

// ---- With a crossfade ----
//
// Each chunk follows the target t, then the processor: its delay Dw against the dry ring's Dd, and whether
// it is settled (no fade of its own under way). The dry side keeps Dd for as long as it is heard; Dd follows
// Dw only where the dry side is silent. Where the two sides are in step they are crossfaded linearly, else
// one fades out smoothly before the other fades in. Dw moves only while the processor's output is silent
// (under its own switch) or when it restarts, so dropping the wet side then cuts nothing.
//
// Each state: what is heard; t set, t clear; Dw moved away from Dd; how it ends. The processor runs in every
// state but Bypassed, and the ring is fed in every state but Processing.
// - Start: nothing; Bypassed, Processing; -; at once.
// - Processing: wet; PreparingBypass, -; Dd takes Dw.
// - PreparingBypass: wet; -, Processing; Dd takes Dw and is fed anew; after Dd frames, settled: FadingOut.
// - FadingOut: wet to dry, linear; -, FadingIn turned round; DryFadingIn at the dry side's level; Bypassed.
// - Bypassed: dry; -, Priming after a restart of the processor; not asked.
// - Priming: dry; Bypassed, -; priming anew; primed and settled: FadingIn, or, out of step and one fade
//   length earlier, DryFadingOut.
// - FadingIn: dry to wet, linear; FadingOut turned round, -; DryFadingOut at the dry side's level;
//   Processing.
// - DryFadingOut: dry, falling; DryFadingIn turned round, -; priming anew; Silence.
// - Silence: nothing; DryFadingIn, -; priming anew; primed and settled: WetFadingIn.
// - WetFadingIn: wet, rising; WetFadingOut turned round, -; the processor's own fades; Processing.
// - WetFadingOut: wet, falling; -, WetFadingIn turned round; the processor's own fades; Silence.
// - DryFadingIn: dry, rising; -, DryFadingOut turned round; priming anew; Bypassed.
// Priming counts the frames that the processor ran settled at one delay; any change starts it again. A
// buffer that is not valid counts as silence in every state (Process).

VELMAR_RT_CODE void BypassFader::Step(Chunk& chunk) {
  const uint32_t frames = chunk.input.u32ValidFrameCount;
  m_bypassWanted = m_targetBypass;
  FollowTarget(m_bypassWanted);
  if (m_state == kProcessing || m_state == kPreparingBypass) FollowDelay(m_config.processor->DelayFrames());
  FollowOutOfStep();
  if (m_state == kSilence && !m_bypassWanted && m_primingFrames >= m_wetDelay && MayFadeIn())
    StartSmoothFade(kWetFadingIn, 0);
  // The side that this chunk's output has.
  m_outputDelay.store(HeardDelay(), std::memory_order_release);
  const bool dryHasAudio = m_drySilentFrames < m_config.delayFrames;
  switch (m_state) {
    case kPriming:
      RunDryOnly(chunk);
      if (m_wetDelay == m_config.delayFrames) {
        if (m_primingFrames >= m_config.delayFrames && MayFadeIn()) StartFade(kFadingIn);
      } else if (uint64_t{m_primingFrames} + m_config.fadeFrames >= m_wetDelay && MayFadeIn()) {
        // Out of step: the dry side fades out over the last fade length of the priming.
        StartSmoothFade(kDryFadingOut, 1);
      }
      return SettleFlags(chunk, true, false, dryHasAudio);
    case kFadingIn:
      RunProcessor(chunk);
      if (CrossfadeDelayed(chunk, Fade::kIn)) m_state = kProcessing;
      return SettleFlags(chunk, true, true, dryHasAudio);
    case kPreparingBypass:
      OutputDelayedDry(chunk);
      RunProcessor(chunk);
      m_preparingFrames += frames;
      if (m_preparingFrames >= m_config.delayFrames && m_config.processor->Settled()) StartFade(kFadingOut);
      return SettleFlags(chunk, false, true, false);
    case kFadingOut:
      RunProcessor(chunk);
      if (CrossfadeDelayed(chunk, Fade::kOut)) m_state = kBypassed;
      return SettleFlags(chunk, true, true, dryHasAudio);
    case kBypassed: OutputDelayedDry(chunk); return SettleFlags(chunk, true, false, dryHasAudio);
    case kDryFadingOut:
    case kDryFadingIn:
      RunDryOnly(chunk);
      ApplySmoothFade(chunk);
      return SettleFlags(chunk, true, false, dryHasAudio);
    case kSilence:
      RunDryOnly(chunk);
      std::fill_n(SamplesOf(chunk.output), size_t{frames} * m_config.outputChannels, 0.0f);
      return SettleFlags(chunk, false, false, false);
    case kWetFadingIn:
    case kWetFadingOut:
      RunWetOnly(chunk);
      ApplySmoothFade(chunk);
      return SettleFlags(chunk, false, true, false);
    default: RunProcessor(chunk); return SettleFlags(chunk, false, true, false);
  }
}

// The output is valid while either heard side still carries audio, and a silent one holds silence: the audio
// engine reads it as zeros, and so does the rest of the period.
VELMAR_RT_CODE void BypassFader::SettleFlags(Chunk& chunk, bool dryHeard, bool wetHeard,
                                             bool dryHasAudio) const {
  APO_CONNECTION_PROPERTY& output = chunk.output;
  if ((dryHeard && dryHasAudio) || (wetHeard && output.u32BufferFlags == BUFFER_VALID)) {
    output.u32BufferFlags = BUFFER_VALID;
  } else if (output.u32BufferFlags == BUFFER_SILENT) {
    std::fill_n(SamplesOf(output), size_t{output.u32ValidFrameCount} * m_config.outputChannels, 0.0f);
  }
}

// Where the dry side is silent, its ring is moved to the processor's delay and filled anew.
VELMAR_RT_CODE void BypassFader::FollowDelay(uint32_t frames) {
  m_wetDelay = frames;
  if (frames == m_config.delayFrames || frames > m_capacityFrames) return;
  m_config.delayFrames = frames;
  m_ringPosition = 0;
  m_preparingFrames = 0;
}

// A crossfade needs both sides in step. Where the processor's delay moved under its own switch (its output
// silent then), the dry side goes on at the level it has, alone.
VELMAR_RT_CODE void BypassFader::FollowOutOfStep() {
  if (m_state != kFadingIn && m_state != kFadingOut) return;
  if (m_config.processor->DelayFrames() == m_config.delayFrames) return;
  const float dryShare = static_cast<float>(std::min(m_fadeProgress, m_config.fadeFrames)) /
                         static_cast<float>(std::max(m_config.fadeFrames, 1u));
  m_primingFrames = 0;
  if (m_state == kFadingOut) {
    StartSmoothFade(kDryFadingIn, dryShare);
  } else {
    StartSmoothFade(kDryFadingOut, 1 - dryShare);
  }
}

// Counted after the processor ran.
VELMAR_RT_CODE void BypassFader::CountPriming(uint32_t frames) {
  const uint32_t delay = m_config.processor->DelayFrames();
  if (delay != m_wetDelay || !m_config.processor->Settled()) {
    m_wetDelay = delay;
    m_primingFrames = 0;
  } else {
    m_primingFrames = m_primingFrames > UINT32_MAX - frames ? UINT32_MAX : m_primingFrames + frames;
  }
}

VELMAR_RT_CODE bool BypassFader::MayFadeIn() const { return m_config.processor->Settled(); }

// The processor runs unheard; the output is the delayed dry signal.
VELMAR_RT_CODE void BypassFader::RunDryOnly(Chunk& chunk) {
  RunProcessor(chunk);
  OutputDelayedDry(chunk);
  CountPriming(chunk.input.u32ValidFrameCount);
}

// The ring is fed while the processor's output is heard.
VELMAR_RT_CODE void BypassFader::RunWetOnly(Chunk& chunk) {
  OutputDelayedDry(chunk);
  RunProcessor(chunk);
  CountPriming(chunk.input.u32ValidFrameCount);
}

namespace {

// Each fade with the one that undoes it, the one toward the dry side first.
constexpr std::pair<BypassFaderState, BypassFaderState> kFadePairs[] = {
    {kFadingOut, kFadingIn}, {kDryFadingIn, kDryFadingOut}, {kWetFadingOut, kWetFadingIn}};

}  // namespace

VELMAR_RT_CODE void BypassFader::FollowTarget(bool bypass) {
  switch (m_state) {
    case kProcessing:
      m_preparingFrames = 0;
      if (bypass) m_state = kPreparingBypass;
      break;
    case kBypassed:
      m_primingFrames = 0;
      if (!bypass) {
        // Nothing that the processor held from before the bypass may come back.
        m_config.processor->Restart();
        m_wetDelay = m_config.processor->DelayFrames();
        m_state = kPriming;
      }
      break;
    case kPriming: m_state = bypass ? kBypassed : kPriming; break;
    case kPreparingBypass: m_state = bypass ? kPreparingBypass : kProcessing; break;
    case kSilence:
      if (bypass) StartFade(kDryFadingIn);
      break;
    case kStart: m_state = bypass ? kBypassed : kProcessing; break;
    default:
      // A fade that leads the other way turns round.
      for (const auto& [towardDry, towardWet] : kFadePairs) {
        if (m_state == (bypass ? towardWet : towardDry)) return ReverseFade(bypass ? towardDry : towardWet);
      }
      break;
  }
}

VELMAR_RT_CODE void BypassFader::StartFade(BypassFaderState fade) {
  m_state = fade;
  m_fadeProgress = 0;
}

// Turns round at the present mix.
VELMAR_RT_CODE void BypassFader::ReverseFade(BypassFaderState fade) {
  m_state = fade;
  m_fadeProgress = m_config.fadeFrames - std::min(m_fadeProgress, m_config.fadeFrames);
}

namespace {

// Rises from 0 to 1 with no corner at either end, which a linear fade from or to silence would make heard;
// s(1 - x) = 1 - s(x), so a fade turns round where it stands.
VELMAR_RT_CODE float SmoothRise(uint32_t progress, uint32_t length) {
  if (progress >= length) return 1;
  const float x = static_cast<float>(progress) / static_cast<float>(length);
  return x * x * (3 - 2 * x);
}

}  // namespace

// Begins where the fade has the gain `gain`.
VELMAR_RT_CODE void BypassFader::StartSmoothFade(BypassFaderState fade, float gain) {
  uint32_t low = 0, high = m_config.fadeFrames;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (SmoothRise(middle, m_config.fadeFrames) < gain) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  m_state = fade;
  m_fadeProgress = fade == kDryFadingIn || fade == kWetFadingIn ? low : m_config.fadeFrames - low;
}

// A fade in leads to the side that it brings in, a fade out to silence.
VELMAR_RT_CODE void BypassFader::ApplySmoothFade(const Chunk& chunk) {
  const Fade fade = m_state == kDryFadingIn || m_state == kWetFadingIn ? Fade::kIn : Fade::kOut;
  const BypassFaderState next = m_state == kDryFadingIn   ? kBypassed
                                : m_state == kWetFadingIn ? kProcessing
                                                          : kSilence;
  const uint32_t length = m_config.fadeFrames;
  float* output = SamplesOf(chunk.output);
  for (uint32_t frame = 0; frame < chunk.input.u32ValidFrameCount; ++frame, ++m_fadeProgress) {
    const float rising = SmoothRise(m_fadeProgress, length);
    const float gain = fade == Fade::kIn ? rising : 1 - rising;
    for (uint32_t c = 0; c < m_config.outputChannels; ++c) *output++ *= gain;
  }
  if (m_fadeProgress >= length) StartFade(next);
}

// The delay of what the output carries, or of what it will carry next where it is silent.
VELMAR_RT_CODE uint32_t BypassFader::HeardDelay() const {
  const uint32_t dry = m_config.crossfade ? m_config.delayFrames : 0;
  switch (m_state) {
    case kBypassed:
    case kDryFadingOut:
    case kDryFadingIn: return dry;
    case kPriming:
    case kFadingIn:
    case kFadingOut: return m_config.crossfade ? dry : m_config.processor->DelayFrames();
    case kSilence: return m_bypassWanted ? dry : m_config.processor->DelayFrames();
    default: return m_config.processor->DelayFrames();
  }
}

uint32_t BypassFader::OutputDelayFrames(uint32_t processorDelay) const {
  const uint32_t heard = m_outputDelay.load(std::memory_order_acquire);
  if (heard != kUnknownDelay) return heard;
  const bool dry = m_firstSide == FirstSide::kDry || (m_firstSide == FirstSide::kByTarget && m_targetBypass);
  return dry ? m_firstDryDelay : processorDelay;
}

VELMAR_RT_CODE uint32_t BypassFader::FramesBeforeWrap(const Chunk& chunk, uint32_t firstFrame) const {
  if (!m_ring) return 0;
  return std::min(chunk.input.u32ValidFrameCount - firstFrame, m_config.delayFrames - m_ringPosition);
}

VELMAR_RT_CODE void BypassFader::FeedRing(const Chunk& chunk, uint32_t firstFrame, uint32_t frames) {
  MixDry(m_ring + m_ringPosition * m_config.outputChannels, chunk, firstFrame, frames);
  m_drySilentFrames = chunk.input.u32BufferFlags == BUFFER_VALID ? 0
                      : m_drySilentFrames > UINT32_MAX - frames  ? UINT32_MAX
                                                                 : m_drySilentFrames + frames;
  m_ringPosition = (m_ringPosition + frames) % m_config.delayFrames;
}

VELMAR_RT_CODE void BypassFader::OutputDelayedDry(const Chunk& chunk) {
  const uint32_t channels = m_config.outputChannels;
  float* output = SamplesOf(chunk.output);
  if (m_config.delayFrames == 0) return MixDry(output, chunk, 0, chunk.input.u32ValidFrameCount);
  // Without a ring there is no dry signal at this delay to give, and the buffer holds only what the caller
  // left there: it is silence that goes out.
  if (!m_ring) {
    std::fill_n(output, size_t{chunk.input.u32ValidFrameCount} * channels, 0.0f);
    return;
  }

  // NOLINTNEXTLINE(bugprone-infinite-loop): the condition computes `frames` anew
  for (uint32_t done = 0; const uint32_t frames = FramesBeforeWrap(chunk, done); done += frames) {
    std::copy_n(m_ring + m_ringPosition * channels, frames * channels, output + done * channels);
    FeedRing(chunk, done, frames);
  }
}

// The output holds the wet signal. True once the fade is over.
VELMAR_RT_CODE bool BypassFader::CrossfadeDelayed(const Chunk& chunk, Fade wet) {
  const uint32_t channels = m_config.outputChannels;
  const uint32_t length = m_config.fadeFrames;
  float* output = SamplesOf(chunk.output);
  uint32_t progress = m_fadeProgress;

  // NOLINTNEXTLINE(bugprone-infinite-loop): the condition computes `frames` anew
  for (uint32_t done = 0; const uint32_t frames = FramesBeforeWrap(chunk, done); done += frames) {
    const float* dry = m_ring + m_ringPosition * channels;
    for (uint32_t frame = 0; frame < frames; ++frame, ++progress) {
      const float rising = progress < length ? static_cast<float>(progress) / static_cast<float>(length) : 1;
      const float dryWeight = wet == Fade::kOut ? rising : 1 - rising;
      const float wetWeight = wet == Fade::kOut ? 1 - rising : rising;
      for (uint32_t c = 0; c < channels; ++c, ++dry, ++output)
        *output = *dry * dryWeight + *output * wetWeight;
    }
    FeedRing(chunk, done, frames);
  }
  m_fadeProgress += chunk.input.u32ValidFrameCount;
  return m_fadeProgress >= length;
}

// ---- Through silence ----

VELMAR_RT_CODE void BypassFader::StepWithoutCrossfade(Chunk& chunk) {
  const uint32_t frames = chunk.input.u32ValidFrameCount;
  const bool bypass = m_bypassWanted = m_targetBypass;
  FollowTargetWithoutCrossfade(bypass);
  m_outputDelay.store(HeardDelay(), std::memory_order_release);
  switch (m_state) {
    case kWetFadingOut:
      RunProcessor(chunk);
      m_primingFrames = 0;
      ApplyFadeCurve(chunk, Fade::kOut, kSilence);
      break;
    case kWetFadingIn:
      RunProcessor(chunk);
      ApplyFadeCurve(chunk, Fade::kIn, kProcessing);
      break;
    case kSilence: HoldSilence(chunk, bypass); break;
    case kDryFadingOut:
      RunProcessor(chunk);
      m_primingFrames += frames;
      MixDry(SamplesOf(chunk.output), chunk, 0, frames);
      ApplyFadeCurve(chunk, Fade::kOut, kSilence);
      break;
    case kDryFadingIn:
      MixDry(SamplesOf(chunk.output), chunk, 0, frames);
      ApplyFadeCurve(chunk, Fade::kIn, kBypassed);
      break;
    case kBypassed: MixDry(SamplesOf(chunk.output), chunk, 0, frames); break;
    default: RunProcessor(chunk); break;
  }
}

VELMAR_RT_CODE void BypassFader::FollowTargetWithoutCrossfade(bool bypass) {
  if (m_state == kStart) m_state = bypass ? kBypassed : kProcessing;
  if (bypass) {
    if (m_state == kProcessing) StartFade(kWetFadingOut);
    return;
  }
  if (m_state == kBypassed || m_state == kDryFadingIn) m_primingFrames = 0;
  if (m_state == kBypassed) {
    m_config.processor->Restart();
    StartFade(kDryFadingOut);
  }
  if (m_state == kWetFadingOut) ReverseFade(kWetFadingIn);
  if (m_state == kDryFadingIn) ReverseFade(kDryFadingOut);
}

// Lasts one fade length at least, and on the way to the wet signal until the processor is primed.
VELMAR_RT_CODE void BypassFader::HoldSilence(Chunk& chunk, bool bypass) {
  const uint32_t frames = chunk.input.u32ValidFrameCount;
  if (!bypass) {
    RunProcessor(chunk);
    m_primingFrames += frames;
  }
  std::fill_n(SamplesOf(chunk.output), frames * m_config.outputChannels, 0.0f);
  m_fadeProgress += frames;
  if (m_fadeProgress >= m_config.fadeFrames && (bypass || m_primingFrames >= m_config.delayFrames)) {
    StartFade(bypass ? kDryFadingIn : kWetFadingIn);
  }
}

// A quarter period of a sine or a cosine.
VELMAR_RT_CODE void BypassFader::ApplyFadeCurve(const Chunk& chunk, Fade fade, BypassFaderState next) {
  const uint32_t length = m_config.fadeFrames;
  float* output = SamplesOf(chunk.output);
  for (uint32_t frame = 0; frame < chunk.input.u32ValidFrameCount; ++frame, ++m_fadeProgress) {
    const double share = m_fadeProgress < length ? static_cast<double>(m_fadeProgress) / length : 1;
    const double gain = mivo::elementary::sin((fade == Fade::kIn ? share : 1 - share) * std::numbers::pi / 2);
    for (uint32_t c = 0; c < m_config.outputChannels; ++c) *output++ *= static_cast<float>(gain);
  }
  if (m_fadeProgress >= length) StartFade(next);
}
