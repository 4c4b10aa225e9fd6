// The record-valued property keys and the switches of audio sharing.
#include <algorithm>

#include "apo/portable/mix_matrix_table.h"
#include "apo/property_keys.h"
#include "apo/wrappers/lib_wrapper_mivo2.h"

namespace {

constexpr uint32_t kDefaultRegulatorBands = 20;

std::wstring ArrayText(const WordArray& array) { return FormatArray(array.data(), array.size()); }

const wchar_t* OriginColumn(bool isDefault) { return isDefault ? L"   DEFAULT | " : L"       SET | "; }

// A row that ends in "%s%d".
void LogSetting(Util::ILogger* logger, const LogFormat& row, uint32_t value, uint32_t defaultValue) {
  Log(logger, LogLevel::kInfo, row, OriginColumn(value == defaultValue), value);
}

// The first row shows the band count, each further one an array.
void LogBandRecord(Util::ILogger* logger, const BandRecord& record, const LogFormat& countRow,
                   std::initializer_list<LogFormat> arrayRows) {
  Log(logger, LogLevel::kInfo, countRow, record.bandCount);
  auto array = record.arrays.begin();
  for (const LogFormat& row : arrayRows) Log(logger, LogLevel::kInfo, row, ArrayText(*array++));
}

// An integer value stands for a band count without arrays.
BandRecord ReadBandRecord(HuxPid pid, IPropertyStore* store, size_t arrayCount,
                          uint32_t defaultBandCount = 0) {
  PropertyKeyValue property(HuxKey(pid));
  property.Read(store);
  BandRecord record =
      DecodeBandRecord(property.Blob(), arrayCount, property.Integer().value_or(defaultBandCount));
  if (property.Integer()) record.complete = true;
  return record;
}

}  // namespace

void LibWrapperMivo2::UpdatePropertyKeys(const PROPERTYKEY* key, IPropertyStore* store) {
  ScopeTrace trace(m_logger);
  LibWrapperBase::UpdatePropertyKeys(key, store);

  // Read with every key, and before the output mode: it changes how many channels the engine has to render.
  const bool wasSharing = IsAudioSharingActive();
  const std::optional<uint32_t> spatial = ReadDwordProperty(kSpatialEnableKey, store);
  m_spatialEnable = spatial.value_or(m_spatialEnable);

  if (Concerns(key, HuxKey(HuxPid::kAudioOptimizerBands))) UpdateAudioOptimizer(store);
  if (Concerns(key, HuxKey(HuxPid::kGraphicEqualizerBands))) UpdateGraphicEqualizer(store);
  if (Concerns(key, HuxKey(HuxPid::kIeqBands))) UpdateIeq(store);
  if (Concerns(key, HuxKey(HuxPid::kOutputMode)) || Concerns(key, kAudioSharingEnableKey) ||
      Concerns(key, kStereoInputSwitchKey) || IsAudioSharingActive() != wasSharing) {
    UpdateOutputMode(store);
  }
  if (Concerns(key, HuxKey(HuxPid::kRegulatorTuning))) UpdateRegulator(store);
  if (Concerns(key, kAudioSharingLatencyKey)) UpdateAudioSharingLatency(store);
  if (spatial) {
    LogSetting(m_logger, L"| spatial-enable                                 |     0 |     1 | %s%d", *spatial,
               0);
  }
}

void LibWrapperMivo2::UpdateAudioOptimizer(IPropertyStore* store) {
  const BandRecord record = ReadBandRecord(HuxPid::kAudioOptimizerBands, store, 1 + kOptimizerChannels);
  if (!IsUsable(record)) return;
  const int32_t* gains[kOptimizerChannels];
  for (uint32_t c = 0; c < kOptimizerChannels; ++c) gains[c] = record.Signed(1 + c);
  SetAudioOptimizerBands(record.bandCount, record.Unsigned(0), gains);

  LogBandRecord(m_logger, record, L"| audio-optimizer-bands:num_bands                |     1 |    20 | %d",
                {L"| audio-optimizer-bands:freq                     |    20 | 20000 | %s"});
  for (uint32_t c = 0; c < kOptimizerChannels; ++c) {
    Log(m_logger, LogLevel::kInfo, L"| audio-optimizer-bands-gains%d: %s", c,
        ArrayText(record.arrays[1 + c]));
  }
}

void LibWrapperMivo2::UpdateGraphicEqualizer(IPropertyStore* store) {
  const BandRecord record = ReadBandRecord(HuxPid::kGraphicEqualizerBands, store, 2);
  if (!IsUsable(record)) return;
  SetGraphicEqualizerBands(record.bandCount, record.Unsigned(0), record.Signed(1));
  LogBandRecord(m_logger, record, L"| graphic-equalizer-bands:num_bands              |     1 |    20 | %d",
                {L"| graphic-equalizer-bands:freq                   |    20 | 20000 | %s",
                 L"| graphic-equalizer-bands:gains                  |  -576 |   576 | %s"});
}

void LibWrapperMivo2::UpdateIeq(IPropertyStore* store) {
  const BandRecord record = ReadBandRecord(HuxPid::kIeqBands, store, 2);
  if (!IsUsable(record)) return;
  SetIeqBands(record.bandCount, record.Unsigned(0), record.Signed(1));
  LogBandRecord(m_logger, record, L"| ieq-bands:num_bands                            |     1 |    20 | %d",
                {L"| ieq-bands:freq                                 |    20 | 20000 | %s",
                 L"| ieq-bands:targets                              |  -480 |   480 | %s"});
}

// Even a record that is cut off is logged, with the arrays that it has.
void LibWrapperMivo2::UpdateRegulator(IPropertyStore* store) {
  const BandRecord record = ReadBandRecord(HuxPid::kRegulatorTuning, store, 4, kDefaultRegulatorBands);
  if (IsUsable(record)) {
    SetRegulatorTuning(record.bandCount, record.Unsigned(0), record.Signed(1), record.Signed(2),
                       record.Unsigned(3));
  }
  LogBandRecord(m_logger, record, L"| regulator-tuning:num_bands                     |     1 |    20 | %d",
                {L"| regulator-tuning:freq                          |    20 | 20000 | %s",
                 L"| regulator-tuning:low                           | -2080 |     0 | %s",
                 L"| regulator-tuning:high                          | -2080 |     0 | %s",
                 L"| regulator-tuning:isolated                      |     0 |     1 | %s"});
}

void LibWrapperMivo2::UpdateAudioSharingLatency(IPropertyStore* store) {
  const std::optional<uint32_t> milliseconds = ReadDwordProperty(kAudioSharingLatencyKey, store);
  if (!milliseconds) return;
  const auto given =
      static_cast<uint32_t>(std::clamp(static_cast<int32_t>(*milliseconds), 0, kMaxAudioSharingLatencyMs));
  const SharingPlan before = PlannedSharing();
  m_audioSharingLatencyMs = given;
  // The ring starts again at its new length, so the output would stop and start with a jump.
  const bool switched = BeginSwitch(PlannedSharing() != before);
  PublishSharingPlan();
  EndSwitch(switched);
  LogSetting(m_logger, L"| audio-sharing-latency                          |     0 |   800 | %s%d",
             m_audioSharingLatencyMs, 0);
}

// ---- Output mode ----

void LibWrapperMivo2::UpdateOutputMode(IPropertyStore* store) {
  OutputModeRecord record = ReadOutputModeKeys(store);
  if (!Serves(record, GetProcessingChannelCount())) {
    Log(m_logger, LogLevel::kWarning,
        L"output-mode updated due to output channel mismatch or mix matrix invalid. "
        L"Given: num_output_channels=%d, processing_mode=%d, mix_matrix_count=%d, mix_matrix=%s",
        record.channels, record.mode, record.matrix.size(), ArrayText(record.matrix));
    // Only a matrix from the record can feed an odd count. Without one, sharing has to wait.
    const uint32_t wanted = GetProcessingChannelCount();
    if (!Serves(DefaultOutputMode(record.mode, wanted), wanted)) {
      m_apoInfo->processing_channels = m_apoInfo->output_channels;
    }
    record = DefaultOutputMode(record.mode, GetProcessingChannelCount());
    Log(m_logger, LogLevel::kWarning,
        L"In use: num_output_channels=%d, processing_mode=%d, mix_matrix_count=%d, mix_matrix=%s",
        record.channels, record.mode, record.matrix.size(), ArrayText(record.matrix));
  }

  // The path changes under a switch where a step would be heard: where audio sharing starts, stops or changes
  // its delay, and where the library refuses a mode or renders again. Elsewhere the library changes smoothly.
  const bool served =
      GetServedChannelCount(record.mode, record.channels, DataOrNull(record.matrix)) == record.channels;
  const bool switched = BeginSwitch(served != m_modeServed || PlannedSharing() != m_sharingPlan.load());
  SetOutputMode(record.mode, record.channels, DataOrNull(record.matrix));
  m_modeServed = served;
  PublishSharingPlan();
  EndSwitch(switched);

  LogSetting(m_logger, L"| output-mode:processing_mode                    |     0 |    15 | %s%d",
             record.mode, MIVO_VR_MODE_STEREO);
  Log(m_logger, LogLevel::kInfo, L"| output-mode:num_output_channels                |     0 |    10 | %s%d",
      OriginColumn(record.matrix.empty()), record.channels);
  Log(m_logger, LogLevel::kInfo, L"| output-mode:mix_matrix                         |     0 | 16384 | %s",
      ArrayText(record.matrix));
}

// Also takes over the processing channel count and the audio-sharing switch.
OutputModeRecord LibWrapperMivo2::ReadOutputModeKeys(IPropertyStore* store) {
  PropertyKeyValue property(HuxKey(HuxPid::kOutputMode));
  property.Read(store);
  OutputModeRecord record = DecodeOutputModeRecord(property.Blob());
  record.mode = property.Integer().value_or(record.mode);
  if (record.complete || property.Integer()) {
    m_apoInfo->processing_channels = record.channels;
    LogSetting(m_logger, L"| audio-sharing-channel-count                    |     2 |     8 | %s%d",
               record.channels, 2);
  }

  if (const std::optional<uint32_t> enable = ReadDwordProperty(kAudioSharingEnableKey, store)) {
    m_audioSharingEnabled = *enable != 0;
    LogSetting(m_logger, L"| audio-sharing-enable                          |     0 |     1 | %s%d", *enable,
               0);
  }
  if (ReadDwordProperty(kStereoInputSwitchKey, store).value_or(0) != 0 && m_apoInfo->input_channels == 2) {
    record.mode = MIVO_VR_MODE_STEREO;
  }
  return record;
}

// Whether the engine would render just `channels` from this record. With any other count it stays silent.
bool LibWrapperMivo2::Serves(const OutputModeRecord& record, uint32_t channels) const {
  const size_t modeChannels = GetOutputModeChannelCount(record.mode);
  return record.channels == channels &&
         (record.matrix.empty() ? modeChannels == channels : record.matrix.size() >= modeChannels * channels);
}

OutputModeRecord LibWrapperMivo2::DefaultOutputMode(uint32_t mode, uint32_t channels) const {
  const int32_t* matrix = nullptr;
  OutputModeRecord record;
  record.mode = GetMixMatrixTable(mode, channels, &matrix);
  record.channels = channels;
  if (matrix) record.matrix.assign(matrix, matrix + GetOutputModeChannelCount(record.mode) * channels);
  return record;
}
