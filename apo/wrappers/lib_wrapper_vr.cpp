#include "apo/wrappers/lib_wrapper_vr.h"

#include <algorithm>
#include <utility>

#include "apo/portable/mix_matrix_table.h"
#include "apo/property_keys.h"
#include "apo/wrappers/parameter_table.h"

namespace {

constexpr uint32_t kPrepareUnitFrames = 256;
// The harmonic bass generator delays every channel by four blocks, whether it is on or off (mivo_vr.h).
constexpr uint32_t kHarmonicBassDelayBlocks = 4;
constexpr int32_t kStartingListenerDistanceCm = 300;
constexpr size_t kVirtualizerConfigWords = 8;
constexpr size_t kEngineOptimizerChannels = 10;

std::optional<WordArray> ReadArrayRecord(HuxPid pid, IPropertyStore* store) {
  PropertyKeyValue property(HuxKey(pid));
  property.Read(store);
  return DecodeArrayRecord(property.Blob());
}

VELMAR_RT_CODE void WriteSilence(const mivo_vr_pcm_buffer_s& buffer, uint32_t frames) {
  for (uint32_t c = 0; c < buffer.channels; ++c) {
    for (uint32_t frame = 0; frame < frames; ++frame)
      static_cast<float*>(buffer.data[c])[frame * buffer.stride] = 0;
  }
}

}  // namespace

LibWrapperVr::~LibWrapperVr() { CloseLibrary(); }

const ParameterTable& LibWrapperVr::GetParameterTable() const { return EngineParameterTable(); }
const SampleRateTable& LibWrapperVr::GetSampleRateTable() const { return EngineSampleRateTable(); }

// ---- Lock and unlock ----

bool LibWrapperVr::InitLibrary(ApoInfo* info) {
  ScopeTrace trace(m_logger);
  m_apoInfo = info;
  m_refused = false;
  if (!info || !ValidateApoInfo()) return false;

  ReadInitParameters();
  if (LoadDefaultTuning() && BuildEngine()) {
    SetStartingValues();
    if (AllocBuffer()) return true;
  }
  CloseLibrary();
  return false;
}

// A key that is absent leaves the value of the last lock.
void LibWrapperVr::ReadInitParameters() {
  const auto read = [&](HuxPid pid, uint32_t& word) {
    word = ReadDwordProperty(HuxKey(pid), m_apoInfo->endpoint_store.Get()).value_or(word);
  };
  m_initInfo.sample_rate = m_apoInfo->sample_rate;
  read(HuxPid::kPathMode, m_initInfo.path_mode);
  read(HuxPid::kContentClassifierOff, m_initInfo.content_classifier_off);
  read(HuxPid::kHarmonicBassOn, m_initInfo.harmonic_bass_on);
  read(HuxPid::kExtendedBed, m_initInfo.extended_bed);
  read(HuxPid::kMaxObjects, m_initInfo.max_objects);
}

bool LibWrapperVr::BuildEngine() {
  m_persistentMemory = AllocFromPool(mivo_vr_query_memory(&m_initInfo),
                                     L"Allocate memory (%d byte) for persistent buffer failed.");
  if (!m_persistentMemory) return false;
  m_libraryState = mivo_vr_init(&m_initInfo, m_persistentMemory);
  if (!m_libraryState) {
    Log(m_logger, LogLevel::kError, L"mivo_vr_init refused the configuration.");
    return false;
  }
  m_scratchMemory = AllocFromPool(mivo_vr_query_scratch(&m_initInfo),
                                  L"Allocate memory (%d byte) for scratch buffer failed.");
  return m_scratchMemory != nullptr;
}

void LibWrapperVr::SetStartingValues() {
  const int32_t* matrix = nullptr;
  const uint32_t mode = GetMixMatrixTable(MIVO_VR_MODE_STEREO, m_apoInfo->output_channels, &matrix);
  SetOutputMode(mode, m_apoInfo->output_channels, matrix);
  Log(m_logger, LogLevel::kInfo, L"Latency: %d, Output mode: %d", m_latencyFrames, mode);

  mivo_vr_listener_z_distance_set(m_libraryState, kStartingListenerDistanceCm);
  Log(m_logger, LogLevel::kInfo, L"DSO distance: %d", kStartingListenerDistanceCm);
}

void LibWrapperVr::CloseLibrary() {
  if (m_libraryState) mivo_vr_close(m_libraryState);
  m_libraryState = nullptr;
  m_persistentMemory = m_scratchMemory = m_phrtfBuffer = nullptr;
  FreeBuffer();
}

// ---- While audio runs ----

VELMAR_RT_CODE uint32_t LibWrapperVr::GetLibraryDelayFrames() const {
  return m_libraryState && m_initInfo.harmonic_bass_on ? kHarmonicBassDelayBlocks * m_blockFrames : 0;
}

VELMAR_RT_CODE void LibWrapperVr::ClearLibraryHistories() {
  if (m_libraryState) mivo_vr_restart(m_libraryState);
}

VELMAR_RT_CODE void LibWrapperVr::ProcessAudioInLib(const mivo_vr_pcm_buffer_s* input,
                                                    const mivo_vr_pcm_buffer_s* output) {
  if (!m_libraryState || !input || !output) return;
  const uint32_t channels = mivo_vr_prepare(m_libraryState, m_blockFrames / kPrepareUnitFrames, input,
                                            nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0);
  if (channels == output->channels) {
    // While prepare refused, the engine kept what it held from before; that must not play now.
    if (std::exchange(m_refused, false)) mivo_vr_restart(m_libraryState);
    mivo_vr_process(m_libraryState, output, m_scratchMemory);
    return;
  }
  m_refused = true;
  Log(m_logger, LogLevel::kError, L"mivo_vr_prepare failed, return value = %d.", channels);
  // The last block, played again and again, would buzz.
  WriteSilence(*output, m_blockFrames);
}

void LibWrapperVr::HandleRealTimeParams(const RealTimeParamsData* params) {
  if (!params || !params->present || !m_libraryState) return;
  const int32_t* eyes = params->coordinates;
  mivo_vr_eyes_coordinates_set(m_libraryState, kEyeCoordinateCount, eyes);
  Log(m_logger, LogLevel::kVerbose, L"eyes coordinates left: {%d,%d,%d}, right: {%d,%d,%d}", eyes[0], eyes[1],
      eyes[2], eyes[3], eyes[4], eyes[5]);
}

// ---- Properties ----

void LibWrapperVr::UpdatePropertyKeys(const PROPERTYKEY* key, IPropertyStore* store) {
  LibWrapperMivo2::UpdatePropertyKeys(key, store);
  if (Concerns(key, HuxKey(HuxPid::kAdvancedSpeakerVirtualizerConfig))) UpdateVirtualizerConfig(store);
  if (Concerns(key, HuxKey(HuxPid::kSpeakerInterval))) UpdateSpeakerInterval(store);
}

void LibWrapperVr::UpdateVirtualizerConfig(IPropertyStore* store) {
  const std::optional<WordArray> values = ReadArrayRecord(HuxPid::kAdvancedSpeakerVirtualizerConfig, store);
  if (!values) return;
  int32_t config[kVirtualizerConfigWords] = {};
  if (values->size() >= kVirtualizerConfigWords)
    std::copy_n(values->begin(), kVirtualizerConfigWords, config);
  mivo_vr_advanced_speaker_virtualizer_rendering_config_set(m_libraryState, config);
  Log(m_logger, LogLevel::kInfo,
      L"mivo_vr_advanced_speaker_virtualizer_rendering_config_set--count:%d,config:%s", values->size(),
      FormatArray(values->data(), values->size()));
}

void LibWrapperVr::UpdateSpeakerInterval(IPropertyStore* store) {
  const std::optional<WordArray> intervals = ReadArrayRecord(HuxPid::kSpeakerInterval, store);
  if (!intervals) return;
  const auto pairs = static_cast<uint32_t>(intervals->size());
  mivo_dynamic_speaker_optimization_speaker_interval_set(m_libraryState, pairs, DataOrNull(*intervals));
  Log(m_logger, LogLevel::kInfo,
      L"mivo_dynamic_speaker_optimization_speaker_interval_set--pairs:%d,speaker_interval:%s", pairs,
      FormatArray(intervals->data(), pairs));
}

void LibWrapperVr::SetAudioOptimizerBands(uint32_t count, const uint32_t* frequencies,
                                          const int32_t* const* gains) {
  if (!frequencies || !gains) return;
  const int32_t* allGains[kEngineOptimizerChannels] = {};
  std::copy_n(gains, kOptimizerChannels, allGains);
  mivo_vr_audio_optimizer_bands_set(m_libraryState, count, frequencies, allGains);
}

void LibWrapperVr::SetGraphicEqualizerBands(uint32_t count, const uint32_t* frequencies,
                                            const int32_t* gains) {
  if (frequencies && gains) mivo_vr_graphic_equalizer_bands_set(m_libraryState, count, frequencies, gains);
}

void LibWrapperVr::SetIeqBands(uint32_t count, const uint32_t* frequencies, const int32_t* targets) {
  if (frequencies && targets) mivo_vr_ieq_bands_set(m_libraryState, count, frequencies, targets);
}

void LibWrapperVr::SetRegulatorTuning(uint32_t count, const uint32_t* frequencies, const int32_t* low,
                                      const int32_t* high, const uint32_t* isolated) {
  if (frequencies && low && high && isolated) {
    mivo_vr_regulator_tuning_set(m_libraryState, count, frequencies, low, high, isolated);
  }
}

uint32_t LibWrapperVr::GetOutputModeChannelCount(uint32_t mode) const {
  return mivo_vr_output_channel_count_get(mode);
}

uint32_t LibWrapperVr::GetServedChannelCount(uint32_t mode, uint32_t channels, const int32_t* matrix) const {
  return m_libraryState ? mivo_vr_output_mode_channels_get(m_libraryState, mode, channels, matrix) : 0;
}

VELMAR_RT_CODE void LibWrapperVr::HoldLibraryChanges(bool hold) {
  if (m_libraryState) mivo_vr_commit_hold(m_libraryState, hold);
}

void LibWrapperVr::SetOutputMode(uint32_t mode, uint32_t channels, const int32_t* matrix) {
  mivo_vr_output_mode_set(m_libraryState, mode, channels, matrix);
}
