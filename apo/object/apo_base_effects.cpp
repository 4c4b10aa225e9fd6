// When the object passes audio through, and what it tells the audio engine of its effects.
#include <algorithm>
#include <span>

#include "apo/object/apo_base.h"
#include "apo/object/log_names.h"

namespace {

// Works out whether audio is bypassed and reports the effects to match. UpdateBypassFlag joins the
// decision held in m_initBypass with the runtime switch and passes the result to the fader or the
// wrapper. GetEffectsList asks the virtual GetControllableSystemEffectsList for the entries and
// keeps the ids of those that are on. FillAudioEffect checks the mode and the runtime switch
// afresh for each entry, so a bypass turns it off.
constexpr wchar_t kSetColumn[] = L"       SET | ";

// Besides Windows' own switch.
constexpr PROPERTYKEY kEffectStateKeys[] = {
    PKEY_HUX2_BypassFlag,
    PKEY_HUX2_FormFactorOverride,
    HuxKey(HuxPid::kVolumeModelerEnable),
    HuxKey(HuxPid::kVolumeLevelerEnable),
    HuxKey(HuxPid::kAudioOptimizerEnable),
    HuxKey(HuxPid::kGraphicEqualizerEnable),
    HuxKey(HuxPid::kRegulatorEnable),
    HuxKey(HuxPid::kOutputMode),
};

}  // namespace

bool CApoBase::IsBypassProcessingMode() const {
  return m_processingMode == AUDIO_SIGNALPROCESSINGMODE_RAW ||
         m_processingMode == AUDIO_SIGNALPROCESSINGMODE_NOTIFICATION;
}

// The first reason that applies is logged and ends the search. The wrapper is asked last, so its
// library state does not matter when the device or the mode already decides.
bool CApoBase::CheckInitBypassFlag() {
  if (m_dspModule) {
    Log(m_logger, LogLevel::kInfo, L"| mivo2_dsp_instantiated       |     0 |     1 | %s%d", kSetColumn, 1);
  } else if (IsBypassProcessingMode()) {
    Log(m_logger, LogLevel::kInfo, L"Processing mode is %s, bypass processing", GuidToName(m_processingMode));
  } else if (!m_wrapper->GetLibraryState()) {
    Log(m_logger, LogLevel::kInfo, L"| mivo_cpdp_initialized        |     0 |     1 | %s%d", kSetColumn, 0);
  } else {
    return false;
  }
  return true;
}

bool CApoBase::CheckRuntimeBypassFlag() { return m_runtimeBypass != 0; }

void CApoBase::UpdateBypassFlag() {
  const std::lock_guard lock(m_bypassMutex);
  // The lock-time decision wins: while it holds, clearing the runtime switch does not bring
  // processing back.
  const bool bypass = m_initBypass || CheckRuntimeBypassFlag();
  if (bypass) Log(m_logger, LogLevel::kInfo, L"Velmar APO is bypassed.");
  // Only one side gets the target. A wrapper that cannot take part in the crossfade switches by
  // itself.
  if (m_wrapper->SupportsFade()) {
    m_fader.SetTarget(bypass);
  } else {
    m_wrapper->SetBypass(bypass);
  }
}

bool CApoBase::IsDisableSysFxKey(const PROPERTYKEY* key) {
  return key && *key == PKEY_AudioEndpoint_Disable_SysFx;
}

bool CApoBase::IsEffectStatePropertyKey(const PROPERTYKEY* key) const {
  return IsDisableSysFxKey(key) ||
         std::ranges::any_of(kEffectStateKeys, [key](const PROPERTYKEY& known) { return known == *key; });
}

void CApoBase::SignalEffectsChange() {
  // Keeps the handle from being closed by GetControllableSystemEffectsList between the test and
  // SetEvent.
  const std::lock_guard lock(m_callbackMutex);
  if (m_effectsEvent) SetEvent(m_effectsEvent.get());
}

HRESULT CApoBase::GetControllableSystemEffectsList(AUDIO_SYSTEMEFFECT**, UINT*, HANDLE changed) {
  const std::lock_guard lock(m_callbackMutex);
  // The old event goes first, so a null `changed` ends the signalling, and so does a failed
  // duplication.
  m_effectsEvent.reset();
  if (!changed) return S_OK;
  HANDLE duplicate;
  // The object needs a handle of its own that outlives the caller's. The right to modify the state
  // is all that SetEvent requires.
  if (!DuplicateHandle(GetCurrentProcess(), changed, GetCurrentProcess(), &duplicate, EVENT_MODIFY_STATE,
                       FALSE, 0)) {
    const DWORD error = GetLastError();
    return LogFailure(HRESULT_FROM_WIN32(error),
                      L"Duplicating the effects-change event handle failed: [0x%.8x]%s");
  }
  m_effectsEvent.reset(duplicate);
  return S_OK;
}

AUDIO_SYSTEMEFFECT CApoBase::QueryAudioEffect(const GUID& id, const PROPERTYKEY* key, bool (*isOn)(int32_t)) {
  if (!key) return FillAudioEffect(id, true);
  // An endpoint without the value counts as off, whatever `isOn` would say of zero.
  const std::optional<uint32_t> value = ReadDwordProperty(*key, m_info.endpoint_store.Get());
  return FillAudioEffect(id, value && isOn(static_cast<int32_t>(*value)));
}

AUDIO_SYSTEMEFFECT CApoBase::FillAudioEffect(const GUID& id, bool on) {
  const bool audible = !IsBypassProcessingMode() && !CheckRuntimeBypassFlag() && on;
  // FALSE marks the state as not settable, in step with the refusal in SetAudioSystemEffectState.
  return {id, FALSE, audible ? AUDIO_SYSTEMEFFECT_STATE_ON : AUDIO_SYSTEMEFFECT_STATE_OFF};
}

HRESULT CApoBase::GetEffectsList(GUID** ids, UINT* count, HANDLE changed) {
  ScopeTrace trace(m_logger);
  if (!ids || !count) return E_POINTER;
  *ids = nullptr;
  *count = 0;
  AUDIO_SYSTEMEFFECT* effects = nullptr;
  UINT effectCount = 0;
  const HRESULT result = GetControllableSystemEffectsList(&effects, &effectCount, changed);
  const TaskMemory<AUDIO_SYSTEMEFFECT[]> owner(effects);
  if (FAILED(result) || effectCount == 0) return result;

  // Sized for the case that every effect is on. With three entries of which one is on, the count
  // is 1 and the rest of the block stays unused.
  auto active = AllocateTaskMemory<GUID>(effectCount);
  if (!active) return E_OUTOFMEMORY;
  for (const AUDIO_SYSTEMEFFECT& effect : std::span(effects, effectCount)) {
    if (effect.state == AUDIO_SYSTEMEFFECT_STATE_ON) active[(*count)++] = effect.id;
  }
  // With no effect on, the caller gets null and a count of 0, and `active` frees the block.
  if (*count != 0) *ids = active.release();
  return result;
}

HRESULT CApoBase::SetAudioSystemEffectState(GUID, AUDIO_SYSTEMEFFECT_STATE) {
  ScopeTrace trace(m_logger);
  return AUDCLNT_E_EFFECT_STATE_READ_ONLY;
}
