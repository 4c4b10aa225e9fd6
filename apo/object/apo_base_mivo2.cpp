/*
 * Extends the base object's lock and unlock with a process-wide count of locked objects and a
 * shared-memory session. The lock runs the base's lock first, which asks CheckInitBypassFlag
 * whether this object stays under the ceiling, and only then counts the object and connects the
 * session. While it is locked, records from the session are checked, decoded and handed to the
 * wrapper. The unlock goes the other way: session, library, count. The two atomics at the top are
 * shared by all objects of the process; the rest belongs to one object.
 */
#include "apo/object/apo_base_mivo2.h"

#include "apo/portable/property_records.h"

namespace {

// The objects of this process that are locked.
std::atomic<int32_t> ApoActiveInstanceCount = 0;
// The last value of PKEY_HUX2_MaxInstances. An endpoint without that key has no ceiling.
std::atomic<int32_t> ApoMaxInstanceCount = 5;

// The capacity of the array in GetControllableSystemEffectsList: five entries through `add` and
// one virtualizer. A further effect needs a higher number here, since filling does not check the
// bound.
constexpr UINT kMostEffects = 6;

// The real-time parameter block, which all objects of an endpoint share with the writer.
constexpr wchar_t kSessionBlockSuffix[] = L"_REALTIME_PARAM";

// The mode of a plain integer, or of a record that is complete.
std::optional<uint32_t> ReadOutputMode(IPropertyStore* store) {
  PropertyKeyValue record(HuxKey(HuxPid::kOutputMode));
  if (!record.Read(store)) return std::nullopt;
  // A plain integer is taken as it is. Only a value of another form is decoded as a record, and an
  // incomplete one gives nothing, so that the effects list then has no virtualizer entry.
  if (const auto mode = record.Integer()) return mode;
  const OutputModeRecord decoded = DecodeOutputModeRecord(record.Blob());
  return decoded.complete ? std::optional(decoded.mode) : std::nullopt;
}

// An integer, or the first byte of a blob.
std::optional<bool> ReadBypassFlag(IPropertyStore* store) {
  PropertyKeyValue record(PKEY_HUX2_BypassFlag);
  if (!record.Read(store)) return std::nullopt;
  if (const auto value = record.Integer()) return *value != 0;
  if (!record.Blob().empty()) return record.Blob()[0] != 0;
  return std::nullopt;
}

}  // namespace

CApoBaseMivo2::CApoBaseMivo2() : CApoBase(kHostLogKeyword) { ScopeTrace trace(m_logger); }

CApoBaseMivo2::~CApoBaseMivo2() { ScopeTrace trace(m_logger); }

HRESULT CApoBaseMivo2::LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs,
                                      UINT32 outputCount, APO_CONNECTION_DESCRIPTOR** outputs) {
  ScopeTrace trace(m_logger);
  const std::lock_guard lock(m_mutex);
  // The unlock takes m_mutex again on this thread, as does the base's lock below, so the mutex has
  // to be recursive.
  UnlockIfLocked();
  const HRESULT result = CApoBase::LockForProcess(inputCount, inputs, outputCount, outputs);
  m_locked = true;
  // Only after the base's lock, whose CheckInitBypassFlag compares the count of the other objects
  // with the ceiling. Counted earlier, this object would take up a place against itself.
  ++ApoActiveInstanceCount;
  ConnectSession();
  return result;
}

HRESULT CApoBaseMivo2::UnlockForProcess() {
  ScopeTrace trace(m_logger);
  const std::lock_guard lock(m_mutex);
  // First, so that no record reaches a closed library.
  m_session.DisConnect();
  const HRESULT result = CApoBase::UnlockForProcess();
  // The exchange lets one lock be subtracted once only: an unlock without a lock, or a second
  // unlock, leaves the count alone.
  if (std::exchange(m_locked, false)) --ApoActiveInstanceCount;
  LogInstanceCount();
  return result;
}

void CApoBaseMivo2::UnlockIfLocked() {
  // The qualified call bypasses virtual dispatch, so it does the same work when a derived
  // destructor makes it.
  if (m_locked) CApoBaseMivo2::UnlockForProcess();
}

// Whatever fails here costs only the eye tracking.
void CApoBaseMivo2::ConnectSession() try {
  m_session.UseWorkQueue(m_capx, m_rtWorkQueue);
  if (!m_session.Initialize(RealTimeParamBlock::kMaxSessions, m_endpointGuid + kSessionBlockSuffix,
                            RealTimeParamBlock::kPayloadSize, kSharedMemorySecurity, /*isGlobal=*/true)) {
    Log(m_logger, LogLevel::kWarning,
        L"Init eyes tracking shared memory failed. Eyes tracking will be disabled.");
    return;
  }
  // The callback holds a bare `this`. The DisConnect in UnlockForProcess is what ends its use, so
  // the session must not outlast the locked period.
  m_session.Connect([this](const uint8_t* data, uint32_t size) { HandleRealTimeParams(data, size); });
} catch (const std::exception&) {
  m_session.StopWatch();
}

void CApoBaseMivo2::HandleRealTimeParams(const uint8_t* data, uint32_t size) {
  if (!data) return;
  ByteReader reader({data, size});
  RealTimeParams record{};
  // A record that ends right after its header has no payload to decode and is dropped without a
  // log entry.
  if (!reader.Read(record) || reader.AtEnd()) return;
  // Must come before first(), which requires that many bytes. With a payloadLength of 64 and 40
  // bytes left the record is dropped; with 80 left the first 64 are decoded and the other 16
  // ignored.
  if (record.payloadLength > reader.Rest().size()) {
    Log(m_logger, LogLevel::kError, L"RealTimeParams size too small, expected = [%d], got = [%d]",
        record.payloadLength + sizeof record, size);
    return;
  }
  RealTimeParamsData params;
  const std::span<const uint8_t> payload = reader.Rest().first(record.payloadLength);
  if (ParamRecordDecoder::DecodeRealTimeParams(payload, params) != DecodeResult::kValid) return;
  if (params.present) {
    const int32_t* eyes = params.coordinates;
    LogToService(L"eyes coordinates left: {%d,%d,%d}, right: {%d,%d,%d}", eyes[0], eyes[1], eyes[2], eyes[3],
                 eyes[4], eyes[5]);
  }
  // Also when `present` is false: only the log entry depends on it, and the wrapper gets each
  // record that decodes as valid.
  m_wrapper->HandleRealTimeParams(&params);
}

void CApoBaseMivo2::LogInstanceCount() const {
  Log(m_logger, LogLevel::kInfo, L"Current instance / Max instance : %d/%d", ApoActiveInstanceCount.load(),
      ApoMaxInstanceCount.load());
}

bool CApoBaseMivo2::CheckInitBypassFlag() {
  // If the base already asks for a bypass, the ceiling is neither read nor updated.
  if (CApoBase::CheckInitBypassFlag()) return true;
  const auto value = ReadDwordProperty(PKEY_HUX2_MaxInstances, m_info.endpoint_store.Get());
  if (!value) return false;
  const auto ceiling = static_cast<int32_t>(*value);
  // With a ceiling of 5, an object that finds 4 others locked processes (4 >= 5 is false), and one
  // that finds 5 is bypassed. A ceiling of 0 bypasses every object. The bypassed object is still
  // counted after its lock.
  ApoMaxInstanceCount = ceiling;
  // This object is not counted yet.
  const bool bypass = ApoActiveInstanceCount >= ceiling;
  if (bypass)
    Log(m_logger, LogLevel::kWarning, L"APO instance is reach the ceiling. Audio data will be bypassed.");
  LogInstanceCount();
  return bypass;
}

bool CApoBaseMivo2::CheckRuntimeBypassFlag() {
  if (CApoBase::CheckRuntimeBypassFlag()) return true;
  const std::optional<bool> flag = ReadBypassFlag(m_info.endpoint_store.Get());
  if (flag) Log(m_logger, LogLevel::kInfo, L"MIVO2 bypass flag = [%d]", *flag);
  // A key that is absent or has neither an integer nor a filled blob means no bypass.
  return flag.value_or(false);
}

HRESULT CApoBaseMivo2::GetControllableSystemEffectsList(AUDIO_SYSTEMEFFECT** effects, UINT* count,
                                                        HANDLE changed) {
  ScopeTrace trace(m_logger);
  const HRESULT kept = CApoBase::GetControllableSystemEffectsList(effects, count, changed);
  if (FAILED(kept)) return kept;
  if (!effects || !count) return E_POINTER;
  // The smart pointer owns the array until release(), so the outputs are written only when the
  // whole list is ready. The count reported is `filled`: 5 without a readable output mode, 6 with
  // one.
  auto list = AllocateTaskMemory<AUDIO_SYSTEMEFFECT>(kMostEffects);
  if (!list) return E_OUTOFMEMORY;

  UINT filled = 0;
  const auto add = [&](const GUID& type, HuxPid enable) {
    const PROPERTYKEY key = HuxKey(enable);
    list[filled++] = QueryAudioEffect(type, &key);
  };
  add(AUDIO_EFFECT_TYPE_SPEAKER_PROTECTION, HuxPid::kRegulatorEnable);
  add(AUDIO_EFFECT_TYPE_SPEAKER_COMPENSATION, HuxPid::kAudioOptimizerEnable);
  add(AUDIO_EFFECT_TYPE_DYNAMIC_RANGE_COMPRESSION, HuxPid::kVolumeModelerEnable);
  add(AUDIO_EFFECT_TYPE_LOUDNESS_EQUALIZER, HuxPid::kVolumeLevelerEnable);
  if (const auto mode = ReadOutputMode(m_info.endpoint_store.Get()))
    list[filled++] = VirtualizerEffect(*mode);
  add(AUDIO_EFFECT_TYPE_EQUALIZER, HuxPid::kGraphicEqualizerEnable);

  *effects = list.release();
  *count = filled;
  return S_OK;
}

// For form factors other than headphones and handset the mode plays no part: virtual surround is
// reported as on. For those two the entry is virtual headphones, on in just the two headphone
// modes and otherwise listed as off.
AUDIO_SYSTEMEFFECT CApoBaseMivo2::VirtualizerEffect(uint32_t outputMode) {
  if (m_info.form_factor != Headphones && m_info.form_factor != Handset) {
    return FillAudioEffect(AUDIO_EFFECT_TYPE_VIRTUAL_SURROUND, true);
  }
  return FillAudioEffect(
      AUDIO_EFFECT_TYPE_VIRTUAL_HEADPHONES,
      outputMode == MIVO_VR_MODE_HEADPHONES || outputMode == MIVO_VR_MODE_HEADPHONES_HEIGHTS);
}
