// The fader's state machine without a crossfade (BypassFader::StepWithoutCrossfade): the dry side is the
// input mixed to the output's channels, undelayed, and no ring is fed. The way between the sides leads
// through silence, with quarter-period fades.
//
// Each state: what is heard; how the target t turns it at the start of a chunk; how it ends. States 7 to 11
// are those of the machine with a crossfade by name, and here mean only this.
// - Start: nothing; Bypassed with t, else Processing; at once.
// - Processing: wet; WetFadingOut with t.
// - Bypassed: dry; DryFadingOut without t, after a restart of the processor, priming anew.
// - WetFadingOut: wet, falling (cosine), priming anew; WetFadingIn turned round without t; Silence.
// - WetFadingIn: wet, rising (sine); -; Processing.
// - Silence: nothing, the processor running and priming only without t; -; after a fade length, with t
//   DryFadingIn, else once primed for the processor's delay WetFadingIn.
// - DryFadingOut: dry, falling, the processor running and priming; -; Silence.
// - DryFadingIn: dry, rising; DryFadingOut turned round without t, priming anew; Bypassed.
#include <algorithm>
#include <numbers>

#include "apo/portable/bypass_fader.h"
#include "engine/primitives/elementary.h"

using enum BypassFaderState;

VELMAR_RT_CODE void BypassFader::StepWithoutCrossfade(Chunk& chunk) {
  const uint32_t frames = chunk.input.u32ValidFrameCount;
  const bool bypass = m_bypassWanted = m_targetBypass;
  FollowTargetWithoutCrossfade(bypass);
  m_outputDelay.store(HeardDelayWithoutCrossfade(), std::memory_order_release);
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
    m_config.processor->ResumeAfresh();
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

// The delay of what the output carries, or of what it will carry next where it is silent.
VELMAR_RT_CODE uint32_t BypassFader::HeardDelayWithoutCrossfade() const {
  switch (m_state) {
    case kBypassed:
    case kDryFadingOut:
    case kDryFadingIn: return 0;
    case kSilence: return m_bypassWanted ? 0 : m_config.processor->DelayFrames();
    default: return m_config.processor->DelayFrames();
  }
}
