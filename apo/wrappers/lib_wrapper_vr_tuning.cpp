// Loads the renderers' tuning from the module's resources.
#include "apo/portable/tuning_loader.h"
#include "apo/resources/tuning_ids.h"
#include "apo/wrappers/lib_wrapper_vr.h"

namespace {

// Used both to allocate the buffer and to tell LoadTuning how much room it has, so the two cannot
// drift apart.
constexpr size_t kPhrtfBytes = 136'064;
constexpr size_t kDecodingScratchBytes = 524'379;
// TuningPieces takes a bare pointer and no size, so this check is what ties the scratch block to
// the room that all its slots need.
static_assert(kDecodingScratchBytes >= TuningPieces::kSlots * TuningPieces::kSlotBytes);

// The form factor is decided before the rate: a headset at 44100 gets the headphone tuning. For
// the rest, 88200 and 176400 are multiples of 44100 and share its tuning, while 96000, 192000 and
// unlisted rates take the one for 48000.
WORD TuningResourceId(uint32_t sampleRate, uint32_t formFactor) {
  if (formFactor == Headphones || formFactor == Headset) return IDR_TUNING_HEADPHONES;
  switch (sampleRate) {
    case 32000: return IDR_TUNING_SPEAKERS_32000;
    case 44100:
    case 88200:
    case 176400: return IDR_TUNING_SPEAKERS_44100;
    default: return IDR_TUNING_SPEAKERS_48000;
  }
}

HMODULE ThisModule() {
  // Only its address matters. It lies inside the binary that holds this code, so the lookup finds
  // that binary and not the program that loaded it.
  static const wchar_t anchor = 0;
  HMODULE module = nullptr;
  // The first flag makes the call read the pointer as an address instead of a name. The second
  // leaves the reference count alone, so no FreeLibrary is owed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     &anchor, &module);
  return module;
}

}  // namespace

bool LibWrapperVr::LoadDefaultTuning() {
  std::string text;
  if (FAILED(GetDefaultHeadphoneTuningResource(m_apoInfo->sample_rate, m_apoInfo->form_factor, text))) {
    Log(m_logger, LogLevel::kError, L"Failed to get default tuning coefficients.");
    return false;
  }
  if (FAILED(SetDefaultHeadphoneTunings(text))) {
    Log(m_logger, LogLevel::kError, L"Failed to set default tuning coefficients.");
    return false;
  }
  return true;
}

HRESULT LibWrapperVr::GetDefaultHeadphoneTuningResource(uint32_t sampleRate, uint32_t formFactor,
                                                        std::string& text) const {
  const HMODULE module = ThisModule();
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(TuningResourceId(sampleRate, formFactor)),
                                       MAKEINTRESOURCEW(TUNING_RESOURCE_TYPE));
  if (!resource) {
    Log(m_logger, LogLevel::kError,
        L"GetDefaultHeadphoneTuning: Failed to obtain default headphone tuning resource.");
    return E_FAIL;
  }
  // A resource that does not load leaves the text empty, which its parser reports.
  text.clear();
  if (const HGLOBAL loaded = LoadResource(module, resource)) {
    // The length is passed explicitly because resource data need not end with a zero.
    text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource));
  }
  return S_OK;
}

HRESULT LibWrapperVr::SetDefaultHeadphoneTunings(const std::string& text) {
  m_phrtfBuffer = AllocFromPool(kPhrtfBytes, L"Allocate memory (%d byte) for phrtf buffer failed.");
  if (!m_phrtfBuffer) return E_FAIL;
  void* scratch = AllocFromPool(kDecodingScratchBytes,
                                L"Failed to allocate scratch memory for ZO-D Configurator module.");
  if (!scratch) return E_OUTOFMEMORY;

  // The pieces are decoded into scratch, while LoadTuning gets m_phrtfBuffer for the records that
  // have to last.
  TuningPieces pieces(scratch);
  if (!ParseTuningText(text, pieces)) {
    Log(m_logger, LogLevel::kError, L"Failed to convert default tuning to binary");
    return E_FAIL;
  }
  LoadedTuning tuning;
  // Any result but kOk leaves here, before m_initInfo is touched.
  if (LoadTuning(pieces, m_phrtfBuffer, kPhrtfBytes, tuning) != TuningResult::kOk) return E_FAIL;
  m_initInfo.delay_bank_tuning = tuning.delayBank;
  m_initInfo.source_renderer_tuning = tuning.sourceRenderer;
  return S_OK;
}
