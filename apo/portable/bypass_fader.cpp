#include "apo/portable/bypass_fader.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "apo/portable/channel_mixer.h"
#include "engine/primitives/elementary.h"

using enum BypassFaderState;

namespace {

constexpr uint32_t kGainChannels = 8;

}  // namespace

bool BypassFader::Initialize(const Config& config) {
  m_config = config;
  m_ringPosition = 0;
  return ClearDelayLine();
}

void BypassFader::Reset() {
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
  const APO_CONNECTION_PROPERTY input = *inputs[0];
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

VELMAR_RT_CODE void BypassFader::Step(Chunk& chunk) {
  const uint32_t frames = chunk.input.u32ValidFrameCount;
  FollowTarget(m_targetBypass);
  // While bypassed the processor rests, and its delay stays as it was.
  if (m_state != kBypassed) FollowDelay(m_config.processor->DelayFrames());
  const bool dryHasAudio = m_drySilentFrames < m_config.delayFrames;
  switch (m_state) {
    case kPriming:
      RunProcessor(chunk);
      OutputDelayedDry(chunk);
      m_primingFrames += frames;
      if (m_primingFrames >= m_config.delayFrames) StartFade(kFadingIn);
      return SettleFlags(chunk, true, false, dryHasAudio);
    case kFadingIn:
      RunProcessor(chunk);
      if (CrossfadeDelayed(chunk, Fade::kIn)) m_state = kProcessing;
      return SettleFlags(chunk, true, true, dryHasAudio);
    case kPreparingBypass:
      OutputDelayedDry(chunk);
      RunProcessor(chunk);
      m_preparingFrames += frames;
      if (m_preparingFrames >= m_config.delayFrames) StartFade(kFadingOut);
      return SettleFlags(chunk, false, true, false);
    case kFadingOut:
      RunProcessor(chunk);
      if (CrossfadeDelayed(chunk, Fade::kOut)) m_state = kBypassed;
      return SettleFlags(chunk, true, true, dryHasAudio);
    case kBypassed: OutputDelayedDry(chunk); return SettleFlags(chunk, true, false, dryHasAudio);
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

// The processor's delay changes only while it runs: the dry side then has to be moved to it. Where the dry
// side is heard, it starts again from silence, since its ring holds the input at another delay.
VELMAR_RT_CODE void BypassFader::FollowDelay(uint32_t frames) {
  if (frames == m_config.delayFrames || frames > m_capacityFrames) return;
  m_config.delayFrames = frames;
  m_ringPosition = 0;
  switch (m_state) {
    case kPreparingBypass: m_preparingFrames = 0; return;
    case kPriming:
    case kFadingIn:
    case kFadingOut:
      std::fill_n(m_ring, size_t{frames} * m_config.outputChannels, 0.0f);
      m_drySilentFrames = UINT32_MAX;
      m_primingFrames = m_preparingFrames = 0;
      m_state = m_state == kFadingOut ? kPreparingBypass : kPriming;
      return;
    default: return;
  }
}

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
        m_state = kPriming;
      }
      break;
    case kPriming: m_state = bypass ? kBypassed : kPriming; break;
    case kPreparingBypass: m_state = bypass ? kPreparingBypass : kProcessing; break;
    case kFadingIn:
      if (bypass) ReverseFade(kFadingOut);
      break;
    case kFadingOut:
      if (!bypass) ReverseFade(kFadingIn);
      break;
    default: m_state = bypass ? kBypassed : kProcessing; break;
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
  const bool bypass = m_targetBypass;
  FollowTargetWithoutCrossfade(bypass);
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
