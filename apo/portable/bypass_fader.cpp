// What the fader's two state machines share: the lock, the cutting of a period into chunks, the dry mix, the
// start and turn of a fade, and the delay ring of the machine with a crossfade.
#include "apo/portable/bypass_fader.h"

#include <algorithm>
#include <iterator>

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

VELMAR_RT_CODE void BypassFader::StartFade(BypassFaderState fade) {
  m_state = fade;
  m_fadeProgress = 0;
}

// Turns round at the present mix.
VELMAR_RT_CODE void BypassFader::ReverseFade(BypassFaderState fade) {
  m_state = fade;
  m_fadeProgress = m_config.fadeFrames - std::min(m_fadeProgress, m_config.fadeFrames);
}

uint32_t BypassFader::OutputDelayFrames(uint32_t processorDelay) const {
  const uint32_t heard = m_outputDelay.load(std::memory_order_acquire);
  if (heard != kUnknownDelay) return heard;
  const bool dry = m_firstSide == FirstSide::kDry || (m_firstSide == FirstSide::kByTarget && m_targetBypass);
  return dry ? m_firstDryDelay : processorDelay;
}

// ---- The ring ----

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
