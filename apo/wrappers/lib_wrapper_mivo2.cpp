#include "apo/wrappers/lib_wrapper_mivo2.h"

#include <algorithm>

#include "apo/portable/channel_order.h"

namespace {

constexpr uint32_t kQuadChannels = 4;

// Fills `pointers` with the first samples of an interleaved buffer's channels, in the engine's order.
VELMAR_RT_CODE mivo_vr_pcm_buffer_s Interleaved(float* samples, uint32_t channels, void** pointers,
                                                bool pairsExchanged = false) {
  for (uint32_t c = 0; c < channels; ++c) {
    pointers[c] = samples + (pairsExchanged ? ExchangedSurroundChannel(c) : c);
  }
  return {channels, channels, MIVO_VR_FORMAT_FLOAT, pointers};
}

}  // namespace

// ---- Control threads ----

bool LibWrapperMivo2::IsAudioSharingActive() const {
  const uint32_t channels = m_apoInfo->processing_channels;
  return m_audioSharingEnabled && m_spatialEnable == 0 && channels > m_apoInfo->output_channels &&
         channels <= kMaxChannels;
}

uint32_t LibWrapperMivo2::GetProcessingChannelCount() const {
  return IsAudioSharingActive() ? m_apoInfo->processing_channels.load() : m_apoInfo->output_channels;
}

LibWrapperMivo2::SharingPlan LibWrapperMivo2::PlannedSharing() const {
  const uint32_t extraChannels = GetProcessingChannelCount() - m_apoInfo->output_channels;
  const uint32_t latencyFrames = m_apoInfo->sample_rate * m_audioSharingLatencyMs / 1000;
  return {extraChannels, extraChannels > 0 ? latencyFrames : 0};
}

void LibWrapperMivo2::PublishSharingPlan() { m_sharingPlan = PlannedSharing(); }

VELMAR_RT_CODE uint32_t LibWrapperMivo2::GetPlannedOutputDelayFrames() const {
  return m_sharingPlan.load().delayFrames;
}

uint32_t LibWrapperMivo2::GetMaxOutputDelayFrames() const {
  return m_apoInfo ? m_apoInfo->sample_rate * kMaxAudioSharingLatencyMs / 1000 : 0;
}

bool LibWrapperMivo2::ValidateApoInfo() {
  if (!LibWrapperBase::ValidateApoInfo()) return false;
  for (uint32_t channels : {m_apoInfo->input_channels, m_apoInfo->output_channels}) {
    if (channels == 0 || channels > kMaxChannels) {
      Log(m_logger, LogLevel::kError, L"Unsupported channel count: [%d]", channels);
      return false;
    }
  }
  return true;
}

// The base's buffers come last, since only its delay ring can do without the pool.
bool LibWrapperMivo2::AllocBuffer() {
  ScopeTrace trace(m_logger);
  if (!m_apoInfo) return false;
  const size_t frames = GetBlockFrames();
  if (m_apoInfo->input_channels == kQuadChannels) {
    m_emptyBuffer =
        AllocSilence(frames * kQuadChannels, L"Allocate memory (%d byte) for empty buffer failed.");
    if (!m_emptyBuffer) return false;
  }

  m_modeServed = true;
  // What an earlier stream shared may not fit this one's channels; the first Process takes the plan.
  m_blockPlan = {};
  const PROPERTYKEY outputMode = HuxKey(HuxPid::kOutputMode);
  UpdatePropertyKeys(&outputMode, m_apoInfo->endpoint_store.Get());
  Log(m_logger, LogLevel::kVerbose, L"Intermediate channels = %d, Output channels = %d",
      m_apoInfo->processing_channels.load(), m_apoInfo->output_channels);

  // Room for every count that a property can ask for while audio runs.
  m_intermediate_audio = AllocSilence(frames * kMaxChannels,
                                      L"Allocate memory (%d byte) for m_intermediate_audio buffer failed.");
  return m_intermediate_audio && LibWrapperBase::AllocBuffer();
}

void LibWrapperMivo2::FreeBuffer() {
  LibWrapperBase::FreeBuffer();
  m_emptyBuffer = m_intermediate_audio = nullptr;
}

void LibWrapperMivo2::SetAudioFormatToSharedMemory(const UNCOMPRESSEDAUDIOFORMAT* format) {
  ScopeTrace trace(m_logger);
  // Kept in any case: a block that is open from an earlier lock may come into use again.
  m_sharedFormat = format ? *format : UNCOMPRESSEDAUDIOFORMAT{};
  m_sharedFormatAnnounced = false;
  if (!GetLibraryState() || !IsAudioSharingActive()) return;

  if (!m_sharedMemoryAudio.Create({.name = kAudioSharingBlockName,
                                   .size = sizeof(AudioSharingBlock),
                                   .security = kSharedMemorySecurity,
                                   .isGlobal = true})) {
    Log(m_logger, LogLevel::kInfo, L"Init shared memory for audio sharing failed.");
    return;
  }
  // A peer that holds on to the mutex must not hang the lock; the first block that gets it makes up for this.
  if (m_sharedMemoryAudio.LockBuffer(kSharedMemoryWaitMs))
    m_sharedMemoryAudio.UnlockBuffer(AnnounceSharedFormat());
}

// ---- The real-time thread ----

VELMAR_RT_CODE uint32_t LibWrapperMivo2::GetOutputDelayFrames() const { return m_blockPlan.delayFrames; }

VELMAR_RT_CODE void LibWrapperMivo2::TakePlannedChanges() {
  const SharingPlan planned = m_sharingPlan;
  if (MayTakeChanges()) m_blockPlan = planned;
}

VELMAR_RT_CODE void LibWrapperMivo2::ProcessAudioBlock(float* outputBlock, float* inputBlock) {
  if (!m_apoInfo) return;
  TakePlannedChanges();

  void* inputPointers[kMaxChannels];
  const mivo_vr_pcm_buffer_s input = DescribeInput(inputBlock, inputPointers);
  if (m_blockPlan.extraChannels > 0) return ProcessSharedBlock(outputBlock, input);

  void* outputPointers[kMaxChannels];
  const mivo_vr_pcm_buffer_s output =
      Interleaved(outputBlock, m_apoInfo->output_channels, outputPointers, m_apoInfo->output_pairs_exchanged);
  ProcessAudioInLib(&input, &output);
}

VELMAR_RT_CODE mivo_vr_pcm_buffer_s LibWrapperMivo2::DescribeInput(float* inputBlock, void** pointers) const {
  mivo_vr_pcm_buffer_s input =
      Interleaved(inputBlock, m_apoInfo->input_channels, pointers, m_apoInfo->input_pairs_exchanged);
  const auto presentAs = [&](std::initializer_list<float*> channels) {
    std::ranges::copy(channels, pointers);
    input.channels = static_cast<uint32_t>(channels.size());
  };
  if (input.channels == 1 && m_apoInfo->output_channels == 2) {
    presentAs({inputBlock, inputBlock});
  } else if (input.channels == kQuadChannels) {
    presentAs({inputBlock, inputBlock + 1, m_emptyBuffer, m_emptyBuffer + 1, inputBlock + 2, inputBlock + 3});
  }
  return input;
}

VELMAR_RT_CODE void LibWrapperMivo2::ProcessSharedBlock(float* outputBlock,
                                                        const mivo_vr_pcm_buffer_s& input) {
  const uint32_t mainChannels = m_apoInfo->output_channels;
  const uint32_t allChannels = mainChannels + m_blockPlan.extraChannels;
  void* pointers[kMaxChannels];

  // With as many extra channels as main ones, both buffers have one stride and the engine can write to each.
  if (m_blockPlan.extraChannels == mainChannels) {
    mivo_vr_pcm_buffer_s output =
        Interleaved(outputBlock, mainChannels, pointers, m_apoInfo->output_pairs_exchanged);
    output.channels += Interleaved(m_intermediate_audio, mainChannels, pointers + mainChannels).channels;
    ProcessAudioInLib(&input, &output);
    return ShareExtraChannels({});
  }

  const mivo_vr_pcm_buffer_s output = Interleaved(m_intermediate_audio, allChannels, pointers);
  ProcessAudioInLib(&input, &output);
  const bool exchanged = m_apoInfo->output_pairs_exchanged;
  for (uint32_t frame = 0; frame < GetBlockFrames(); ++frame) {
    const float* rendered = m_intermediate_audio + frame * allChannels;
    float* endpoint = outputBlock + frame * mainChannels;
    for (uint32_t c = 0; c < mainChannels; ++c)
      endpoint[exchanged ? ExchangedSurroundChannel(c) : c] = rendered[c];
  }
  ShareExtraChannels((1u << mainChannels) - 1);
}

VELMAR_RT_CODE void LibWrapperMivo2::ShareExtraChannels(
    const SharedMemoryControllerAudio::ChannelSet& excluded) {
  if (!m_sharedMemoryAudio.LockBuffer(kSharedMemoryWaitMs)) {
    Log(m_sharingLogger, LogLevel::kError, L"Lock buffer failed in 20ms");
    return;
  }
  if (!m_sharedFormatAnnounced || m_sharedFormat.dwSamplesPerFrame != m_blockPlan.extraChannels) {
    m_sharedFormat.dwSamplesPerFrame = m_blockPlan.extraChannels;
    AnnounceSharedFormat();
  }
  const auto write = [&] {
    return m_sharedMemoryAudio.WriteAudioData(m_intermediate_audio, GetBlockFrames(), excluded);
  };
  if (!write()) {
    Log(m_sharingLogger, LogLevel::kError,
        L"Shared memory buffer full, clear all data in shared memory and retry");
    if (m_sharedMemoryAudio.ClearAudioData()) write();
  }
  m_sharedMemoryAudio.UnlockBuffer(true);
}

// With the block's mutex held. Chunks of an earlier format would be misread, so they go.
VELMAR_RT_CODE bool LibWrapperMivo2::AnnounceSharedFormat() {
  m_sharedFormatAnnounced = m_sharedMemoryAudio.SetAudioFormat(&m_sharedFormat);
  m_sharedMemoryAudio.ClearAudioData();
  return m_sharedFormatAnnounced;
}
