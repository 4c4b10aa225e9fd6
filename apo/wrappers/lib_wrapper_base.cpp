#include "apo/wrappers/lib_wrapper_base.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "engine/primitives/elementary.h"

namespace {

constexpr size_t kPoolAlignment = 4;
constexpr uint32_t kFadeBlocks = 4;

}  // namespace

VELMAR_RT_CODE uint32_t LibWrapperBase::GetLatencyFrames() const { return m_latencyFrames; }
VELMAR_RT_CODE uint32_t LibWrapperBase::GetBlockFrames() const { return m_blockFrames; }
VELMAR_RT_CODE uint32_t LibWrapperBase::GetFadeFrames() const { return kFadeBlocks * GetBlockFrames(); }
VELMAR_RT_CODE bool LibWrapperBase::SupportsCrossfade() const { return true; }
VELMAR_RT_CODE bool LibWrapperBase::SupportsFade() const { return true; }
VELMAR_RT_CODE uint32_t LibWrapperBase::GetMaxOutputDelayFrames() const { return 0; }
VELMAR_RT_CODE uint32_t LibWrapperBase::GetOutputDelayFrames() const { return 0; }

// Until the first frame, the delay that it takes over then.
VELMAR_RT_CODE uint32_t LibWrapperBase::DelayFrames() const {
  if (!m_streaming.load(std::memory_order_relaxed)) return GetPathDelayFrames();
  return GetLatencyFrames() + GetBlockFrames() + GetLibraryDelayFrames() + m_delayFrames;
}

VELMAR_RT_CODE uint32_t LibWrapperBase::GetPathDelayFrames() const {
  return GetLatencyFrames() + GetBlockFrames() + GetLibraryDelayFrames() + GetPlannedOutputDelayFrames();
}

uint32_t LibWrapperBase::GetMaxPathDelayFrames() const {
  return GetLatencyFrames() + GetBlockFrames() + GetLibraryDelayFrames() + GetMaxOutputDelayFrames();
}

// The fader's return from a bypass, which primes the path for its whole delay before it is heard: a switch
// that was asked for meanwhile needs no fades of its own. A change still under way gets its switch.
VELMAR_RT_CODE void LibWrapperBase::ResumeAfresh() {
  ServeSwitchRequests();
  m_switchPhase = SwitchPhase::kSteady;
  m_switchFrames = 0;
  m_switchGain = 1;
  RestartPathFromNextFrame();
}

VELMAR_RT_CODE bool LibWrapperBase::Settled() const {
  return m_switchPhase == SwitchPhase::kSteady &&
         m_switchRequests.load(std::memory_order_acquire) == m_switchesServed;
}

// The block being collected, the processed one and the output ring hold audio of before; the ring gives
// silence until it has gone round again. The next block begins here, so that the library's first block after
// its restart holds the audio that comes now from its first frame on, and not silence cut off by the audio.
VELMAR_RT_CODE void LibWrapperBase::RestartPathFromNextFrame() {
  if (!m_apoInfo || !m_inBuffer || !m_outBuffer) return;
  std::fill_n(m_inBuffer, size_t{GetBlockFrames()} * m_apoInfo->input_channels, 0.0f);
  m_fillFrames = 0;
  RestartPathFromCollectedBlock();
}

// Between two blocks of audio that runs on: the block just collected is the library's first, whole, and what
// follows joins it without a step.
VELMAR_RT_CODE void LibWrapperBase::RestartPathFromCollectedBlock() {
  std::fill_n(m_outBuffer, size_t{GetBlockFrames()} * m_apoInfo->output_channels, 0.0f);
  m_delayPosition = 0;
  m_delayFilled = false;
  TakePlannedChanges();
  FollowOutputDelay();
  ClearLibraryHistories();
}

VELMAR_RT_CODE void LibWrapperBase::Process(uint32_t, APO_CONNECTION_PROPERTY** inputs, uint32_t,
                                            APO_CONNECTION_PROPERTY** outputs, const float*) {
  const APO_CONNECTION_PROPERTY& input = *inputs[0];
  APO_CONNECTION_PROPERTY& output = *outputs[0];
  const uint32_t frames = input.u32ValidFrameCount;
  output.u32ValidFrameCount = frames;
  output.u32BufferFlags = input.u32BufferFlags;
  if (!m_apoInfo || frames == 0) return;
  // Nothing has been heard yet: what the keys asked for until now needs no fades, and from the first frame on
  // the delay is the one that DelayFrames tells.
  if (!m_streaming.exchange(true, std::memory_order_relaxed)) {
    ServeSwitchRequests();
    TakePlannedChanges();
    FollowOutputDelay();
  }

  if (input.u32BufferFlags == BUFFER_VALID) {
    m_silentFrames = 0;
    ProcessAudio(SamplesOf(output), SamplesOf(input), frames);
  } else if (input.u32BufferFlags == BUFFER_SILENT) {
    // Zeros are processed after the tail too, so that the engine's state keeps up with time.
    if (input.pBuffer) std::fill_n(SamplesOf(input), size_t{frames} * m_apoInfo->input_channels, 0.0f);
    ProcessAudio(SamplesOf(output), SamplesOf(input), frames);
    if (m_silentFrames < DelayFrames()) {
      output.u32BufferFlags = BUFFER_VALID;
      m_silentFrames += frames;
    }
  }
}

VELMAR_RT_CODE void LibWrapperBase::ProcessAudio(float* output, float* input, uint32_t frames) {
  if (!m_inBuffer || !m_outBuffer || !output || !input) return;
  const uint32_t inputChannels = m_apoInfo->input_channels;
  const uint32_t outputChannels = m_apoInfo->output_channels;

  while (frames > 0) {
    if (m_fillFrames >= GetBlockFrames()) {
      SteerSwitch();
      ProcessAudioBlock(m_outBuffer, m_inBuffer);
      FollowOutputDelay();
      m_fillFrames = 0;
    }

    const uint32_t piece = std::min(frames, GetBlockFrames() - m_fillFrames);
    std::copy_n(input, piece * inputChannels, m_inBuffer + m_fillFrames * inputChannels);
    CopyThroughDelayLine(output, m_outBuffer + m_fillFrames * outputChannels, piece);
    ApplySwitchGain(output, piece);
    m_fillFrames += piece;
    input += piece * inputChannels;
    output += piece * outputChannels;
    frames -= piece;
  }
}

// Other threads change the wanted delay; the ring takes it over between two blocks.
VELMAR_RT_CODE void LibWrapperBase::FollowOutputDelay() {
  const uint32_t wanted = m_delayBuffer ? GetOutputDelayFrames() : 0;
  if (wanted == m_delayFrames) return;
  m_delayFrames = wanted;
  m_delayPosition = 0;
  m_delayFilled = false;
}

// Until the ring has gone round once it holds audio of long ago, so silence is given.
VELMAR_RT_CODE void LibWrapperBase::CopyThroughDelayLine(float* output, const float* input, uint32_t frames) {
  const uint32_t channels = m_apoInfo->output_channels;
  if (m_delayFrames == 0) {
    std::copy_n(input, frames * channels, output);
    return;
  }
  while (frames > 0) {
    const uint32_t piece = std::min(frames, m_delayFrames - m_delayPosition);
    const uint32_t samples = piece * channels;
    float* ring = m_delayBuffer + m_delayPosition * channels;
    output = m_delayFilled ? std::copy_n(ring, samples, output) : std::fill_n(output, samples, 0.0f);
    std::copy_n(input, samples, ring);
    input += samples;
    frames -= piece;
    m_delayPosition = (m_delayPosition + piece) % m_delayFrames;
    m_delayFilled |= m_delayPosition == 0;
  }
}

// ---- Switches ----

// Asked for also before the first frame: the control thread cannot know that the real-time thread has not
// begun just now. The first Process serves, without fades, the changes made before it. The request is counted
// before the library is held: a release that read the count before it looks again after releasing.
bool LibWrapperBase::BeginSwitch(bool needed) {
  if (!needed) return false;
  m_switchRequests.fetch_add(1, std::memory_order_seq_cst);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  HoldLibraryChanges(true);
  return true;
}

// The second request of a change: the change is complete, and may be served.
void LibWrapperBase::EndSwitch(bool begun) {
  if (begun) m_switchRequests.fetch_add(1, std::memory_order_release);
}

// Between two blocks: a fade-out that is over lets the change in, and a new request turns any phase round.
VELMAR_RT_CODE void LibWrapperBase::SteerSwitch() {
  if (m_switchPhase == SwitchPhase::kFadingOut && m_switchFrames >= GetFadeFrames()) {
    // Muted first, so that the restart takes the plan and the delay over, and the next block has nothing left
    // to change.
    m_switchPhase = SwitchPhase::kMuted;
    m_switchFrames = 0;
    ServeSwitchRequests();
    RestartPathFromCollectedBlock();
  }
  if (m_switchRequests.load(std::memory_order_acquire) != m_switchesServed &&
      m_switchPhase != SwitchPhase::kFadingOut) {
    m_switchPhase = SwitchPhase::kFadingOut;
    // The share of the fade-out at which the raised cosine has the present gain.
    const float share =
        mivo::elementary::acos(std::clamp(2 * m_switchGain - 1, -1.0f, 1.0f)) / std::numbers::pi_v<float>;
    m_switchFrames = static_cast<uint32_t>(share * static_cast<float>(GetFadeFrames()));
  }
}

// Read before the plan that goes with them: a request that comes after this is seen at the next block. The
// control threads make one change at a time, each between two requests, so an odd count is a change under
// way. That one stays held, however long its thread is held up, and is served by a switch of its own.
// A change that began after the read may have held the library before the release: its thread counted first,
// so the count has moved, and the library is held again. Either this thread's second read sees that count, or
// that thread's hold comes after the release.
VELMAR_RT_CODE void LibWrapperBase::ServeSwitchRequests() {
  const uint32_t requests = m_switchRequests.load(std::memory_order_seq_cst);
  m_switchesServed = requests & ~1u;
  if (m_switchesServed != requests) return;
  HoldLibraryChanges(false);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (m_switchRequests.load(std::memory_order_seq_cst) != requests) HoldLibraryChanges(true);
}

// A plan is read before the requests: one that was published under a request still to be served waits for
// that request's switch. So does one that comes in the quiet between the fades: its switch starts the quiet
// afresh, for the whole delay of the path that it makes.
VELMAR_RT_CODE bool LibWrapperBase::MayTakeChanges() const {
  return m_switchPhase != SwitchPhase::kFadingOut &&
         m_switchRequests.load(std::memory_order_acquire) == m_switchesServed;
}

// Fades of one fade length, and silence for the path's whole delay between them. A fade is half a period of
// a raised cosine: no corner at either end, which a linear one would make heard as a faint tick.
VELMAR_RT_CODE void LibWrapperBase::ApplySwitchGain(float* output, uint32_t frames) {
  if (m_switchPhase == SwitchPhase::kSteady) return;
  const uint32_t channels = m_apoInfo->output_channels;
  const auto fade = static_cast<float>(GetFadeFrames());
  for (uint32_t frame = 0; frame < frames; ++frame, ++m_switchFrames) {
    const float share = std::min(static_cast<float>(m_switchFrames) / fade, 1.0f);
    const float progress = 0.5f - 0.5f * mivo::elementary::cos(std::numbers::pi_v<float> * share);
    switch (m_switchPhase) {
      case SwitchPhase::kFadingOut: m_switchGain = 1 - progress; break;
      case SwitchPhase::kMuted:
        m_switchGain = 0;
        if (m_switchFrames >= DelayFrames()) {
          m_switchPhase = SwitchPhase::kFadingIn;
          m_switchFrames = 0;
        }
        break;
      default:
        m_switchGain = progress;
        if (share >= 1) m_switchPhase = SwitchPhase::kSteady;
        break;
    }
    for (uint32_t c = 0; c < channels; ++c) *output++ *= m_switchGain;
  }
}

bool LibWrapperBase::ValidateApoInfo() {
  // The keys of a lock are applied before audio runs, without switches.
  m_streaming = false;
  const SampleRateTable& rates = GetSampleRateTable();
  const auto found = rates.find(m_apoInfo->sample_rate);
  if (found == rates.end()) {
    // Nothing may go on reporting the delay of an earlier stream.
    m_blockFrames = m_latencyFrames = 0;
    Log(m_logger, LogLevel::kError, L"Unsupported sample rate: [%d]", m_apoInfo->sample_rate);
    return false;
  }
  m_blockFrames = found->second.blockFrames;
  m_latencyFrames = found->second.latencyFrames;
  return true;
}

void* LibWrapperBase::AllocFromPool(size_t bytes, const LogFormat& failure) {
  void* block = m_apoInfo->arena.Allocate(kPoolAlignment, bytes);
  if (!block) Log(m_logger, LogLevel::kError, failure, bytes);
  return block;
}

float* LibWrapperBase::AllocSilence(size_t samples, const LogFormat& failure) {
  auto* buffer = static_cast<float*>(AllocFromPool(samples * sizeof(float), failure));
  if (buffer) std::fill_n(buffer, samples, 0.0f);
  return buffer;
}

bool LibWrapperBase::AllocBuffer() {
  if (!m_apoInfo) return false;
  // The last stream may have had longer blocks.
  m_fillFrames = m_silentFrames = m_delayFrames = m_delayPosition = 0;
  m_switchesServed = m_switchRequests;
  m_switchPhase = SwitchPhase::kSteady;
  m_switchGain = 1;

  const size_t frames = GetBlockFrames();
  m_inBuffer =
      AllocSilence(frames * m_apoInfo->input_channels, L"Allocate memory (%d byte) for m_inBuffer failed.");
  if (!m_inBuffer) return false;
  m_outBuffer =
      AllocSilence(frames * m_apoInfo->output_channels, L"Allocate memory (%d byte) for m_outBuffer failed.");
  return m_outBuffer && AllocDelayBuffer();
}

// At high rates with many channels the ring alone is larger than the pool.
bool LibWrapperBase::AllocDelayBuffer() {
  const size_t samples = size_t{GetMaxOutputDelayFrames()} * m_apoInfo->output_channels;
  if (samples == 0) return true;
  m_delayBuffer = static_cast<float*>(m_apoInfo->arena.Allocate(kPoolAlignment, samples * sizeof(float)));
  if (!m_delayBuffer) {
    m_delayBufferOnHeap.reset(new (std::nothrow) float[samples]);
    m_delayBuffer = m_delayBufferOnHeap.get();
  }
  if (!m_delayBuffer) {
    Log(m_logger, LogLevel::kError, L"Allocate memory (%d byte) for m_delayBuffer failed.",
        samples * sizeof(float));
    return false;
  }
  // Touches every page now, not on the real-time thread.
  std::fill_n(m_delayBuffer, samples, 0.0f);
  return true;
}

void LibWrapperBase::FreeBuffer() {
  m_inBuffer = m_outBuffer = m_delayBuffer = nullptr;
  m_delayBufferOnHeap.reset();
}

void LibWrapperBase::UpdatePropertyKeys(const PROPERTYKEY* key, IPropertyStore* store) {
  for (const auto& [record, row] : GetParameterTable()) {
    if (!Concerns(key, record.key)) continue;
    if (const std::optional<uint32_t> value = ReadDwordProperty(record.key, store)) {
      row.apply(this, static_cast<int32_t>(*value));
      Log(m_logger, LogLevel::kInfo, row.format.c_str(), *value);
    } else {
      Log(m_logger, LogLevel::kWarning, L"Failed to get value of property key %s.",
          PropertyKeyToString(record.key));
    }
  }
}
