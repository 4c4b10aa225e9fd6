// The fader's state machine with a crossfade (BypassFader::Step): the dry side is the input delayed as the
// processor delays it, in a ring, so the two sides can be crossfaded where they are in step.
#include <algorithm>
#include <utility>

#include "apo/portable/bypass_fader.h"

using enum BypassFaderState;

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
      PlayDryWhileProcessorRuns(chunk);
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
      PlayDryWhileProcessorRuns(chunk);
      ApplySmoothFade(chunk);
      return SettleFlags(chunk, true, false, dryHasAudio);
    case kSilence:
      PlayDryWhileProcessorRuns(chunk);
      std::fill_n(SamplesOf(chunk.output), size_t{frames} * m_config.outputChannels, 0.0f);
      return SettleFlags(chunk, false, false, false);
    case kWetFadingIn:
    case kWetFadingOut:
      PlayWetWhileRingFills(chunk);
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
  // The share that the side which the fade leads to has now: the dry side's in a fade out, the wet side's in
  // a fade in.
  const float arrivingShare = static_cast<float>(std::min(m_fadeProgress, m_config.fadeFrames)) /
                              static_cast<float>(std::max(m_config.fadeFrames, 1u));
  m_primingFrames = 0;
  if (m_state == kFadingOut) {
    StartSmoothFade(kDryFadingIn, arrivingShare);
  } else {
    StartSmoothFade(kDryFadingOut, 1 - arrivingShare);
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

// The processor runs unheard, and the priming is counted; the output is the delayed dry signal, which also
// feeds the ring.
VELMAR_RT_CODE void BypassFader::PlayDryWhileProcessorRuns(Chunk& chunk) {
  RunProcessor(chunk);
  OutputDelayedDry(chunk);
  CountPriming(chunk.input.u32ValidFrameCount);
}

// The ring is fed with the dry signal while the processor's output is heard, and the priming is counted.
VELMAR_RT_CODE void BypassFader::PlayWetWhileRingFills(Chunk& chunk) {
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
        m_config.processor->ResumeAfresh();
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
  switch (m_state) {
    case kBypassed:
    case kDryFadingOut:
    case kDryFadingIn:
    case kPriming:
    case kFadingIn:
    case kFadingOut: return m_config.delayFrames;
    case kSilence: return m_bypassWanted ? m_config.delayFrames : m_config.processor->DelayFrames();
    default: return m_config.processor->DelayFrames();
  }
}
