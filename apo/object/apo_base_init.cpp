// Construction, and what the object learns from the audio engine's init structure.
#include "apo/object/apo_base.h"
#include "apo/object/log_names.h"

// Takes in the audio engine's init structure and keeps what later steps need: property stores,
// processing mode, device, services, endpoint GUID and form factor. Initialize tells three forms
// apart by size alone; the second and third share TakeModeAndDevice, and the third also brings
// services. The endpoint store must be in place before the GUID and the form factor are read from
// it. The device found here is what GetApoNotificationRegistrationInfo later hands out.
CApoBase::CApoBase(uint64_t loggerKeyword) : m_logger(GetLogger(loggerKeyword)) {
  ScopeTrace trace(m_logger);
}

// The worker thread must have been joined by now, as destroying a joinable std::thread ends the
// process. The derived class sees to that by unlocking first.
CApoBase::~CApoBase() { ScopeTrace trace(m_logger); }

template <typename Init>
void CApoBase::TakeModeAndDevice(const Init& init) {
  m_processingMode = init.AudioProcessingMode;
  IMMDeviceCollection* devices = init.pDeviceCollection;
  // Without a collection the mode is still taken, while the device and m_dspModule stay as they
  // were.
  if (!devices) return;

  m_dspModule = false;
  Log(m_logger, LogLevel::kInfo, L"APOInitSystemEffects: InitializeForDiscoveryOnly = %d",
      init.InitializeForDiscoveryOnly);
  // An object made only for discovery does not ask the device, so m_dspModule stays false.
  if (!init.InitializeForDiscoveryOnly) {
    const HRESULT found =
        VelmarModuleExist(devices, init.nSoftwareIoDeviceInCollection, init.nSoftwareIoConnectorIndex);
    Log(m_logger, LogLevel::kInfo, L"APOInitSystemEffects: VelmarModuleExist = 0x%08lX", found);
    m_dspModule = SUCCEEDED(found);
    Log(m_logger, LogLevel::kInfo,
        m_dspModule ? L"APOInitSystemEffects: DSP module detected - bypass mode"
                    : L"APOInitSystemEffects: Velmar PP module not found - legacy mode: processing audio");
  }

  // The collection is the signal's way through the driver, and ends at the endpoint.
  UINT count = 0;
  // With three devices this takes Item(2). If it fails, m_device can stay null, and Initialize
  // goes on regardless.
  if (SUCCEEDED(devices->GetCount(&count)) && count != 0) devices->Item(count - 1, m_device.Put());
}

// The function-level try turns a failed allocation, such as that of the GUID string, into a result
// code, because exceptions must not cross a COM boundary.
HRESULT CApoBase::Initialize(UINT32 size, BYTE* data) try {
  ScopeTrace trace(m_logger);
  // Null data with size 0 passes this test, but matches no known form below and is refused there.
  if ((data == nullptr) != (size == 0)) return E_INVALIDARG;

  // Serves the first two forms, which carry both stores. The third has no effects store, so that
  // branch resets the member.
  const auto takeStores = [this](const auto& init) {
    m_effectsStore = init.pAPOSystemEffectsProperties;
    m_info.endpoint_store = init.pAPOEndpointProperties;
  };
  // This form has no mode and no device collection: the processing mode keeps its previous value,
  // initially the default one.
  if (size == sizeof(APOInitSystemEffects)) {
    Log(m_logger, LogLevel::kVerbose, L"APO init struct type: APOInitSystemEffects");
    takeStores(*reinterpret_cast<const APOInitSystemEffects*>(data));
  } else if (size == sizeof(APOInitSystemEffects2)) {
    Log(m_logger, LogLevel::kVerbose, L"APO init struct type: APOInitSystemEffects2");
    const auto& init = *reinterpret_cast<const APOInitSystemEffects2*>(data);
    takeStores(init);
    TakeModeAndDevice(init);
  } else if (size == sizeof(APOInitSystemEffects3)) {
    Log(m_logger, LogLevel::kVerbose, L"APO init struct type: APOInitSystemEffects3, CAPX enabled");
    const auto& init = *reinterpret_cast<const APOInitSystemEffects3*>(data);
    m_effectsStore.Reset();
    m_info.endpoint_store = init.pAPOEndpointProperties;
    TakeServices(init.pServiceProvider);
    TakeModeAndDevice(init);
  } else {
    Log(m_logger, LogLevel::kError, L"Unexpected APO init structure size: %d", size);
    return E_INVALIDARG;
  }
  m_capx = size == sizeof(APOInitSystemEffects3);

  Log(m_logger, LogLevel::kInfo, L"processing mode: %s", GuidToName(m_processingMode));
  // Needed by the two reads that follow; the first dereferences the store.
  if (!m_info.endpoint_store) return E_INVALIDARG;
  const HRESULT result = ReadEndpointGuid(*m_info.endpoint_store.Get(), m_endpointGuid);
  // Works in place. For an empty string, data() points to the terminator, so nothing changes.
  CharUpperW(m_endpointGuid.data());
  ReadFormFactor();
  LogToService(L"Initialize()");
  // The form factor is read even if the GUID could not be, and only then is the failure returned.
  return result;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

void CApoBase::TakeServices(IServiceProvider* provider) {
  if (!provider) return;
  ComPtr<IAudioProcessingObjectRTQueueService> queues;
  if (SUCCEEDED(provider->QueryService(SID_AudioProcessingObjectRTQueue, IID_PPV_ARGS(queues.Put())))) {
    queues->GetRealTimeWorkQueue(&m_rtWorkQueue);
  }
  // The service is optional: on failure the result is only logged, and LogToService does nothing
  // without it.
  const HRESULT result =
      provider->QueryService(SID_AudioProcessingObjectLoggingService, IID_PPV_ARGS(m_loggingService.Put()));
  Log(m_logger, LogLevel::kInfo,
      L"APOInitSystemEffects3: QueryService(\"IAudioProcessingObjectLoggingService\") = 0x%08lX", result);
  LogToService(L"CAPX enabled");
}

HRESULT CApoBase::ReadEndpointGuid(IPropertyStore& store, std::wstring& guid) {
  PropVariant value;
  const HRESULT result = store.GetValue(PKEY_AudioEndpoint_GUID, value.Put());
  // A value of another type leaves `guid` untouched and still counts as success.
  if (SUCCEEDED(result) && value.vt == VT_LPWSTR && value.pwszVal) guid = value.pwszVal;
  return result;
}

void CApoBase::ReadFormFactor() {
  IPropertyStore* store = m_info.endpoint_store.Get();
  if (const auto formFactor = ReadDwordProperty(PKEY_AudioEndpoint_FormFactor, store)) {
    m_info.form_factor = *formFactor;
    Log(m_logger, LogLevel::kInfo, L"PKEY_AudioEndpoint_FormFactor/formFactor \"0x%x\" ", *formFactor);
  }
  // A missing override becomes 0, which lies below Speakers and is therefore ignored. The range
  // runs from 1 to 10: an override of 3 replaces the endpoint's own value, while 11 leaves it
  // alone.
  const uint32_t forced = ReadDwordProperty(PKEY_HUX2_FormFactorOverride, store).value_or(0);
  if (forced >= Speakers && forced <= UnknownFormFactor) {
    m_info.form_factor = forced;
    Log(m_logger, LogLevel::kInfo, L"PKEY_HUX2_FormFactorOverride/formFactorOverride \"0x%x\" ", forced);
  }
}

// The failure keeps m_dspModule false, so the object processes the audio itself unless a derived
// class answers otherwise.
HRESULT CApoBase::VelmarModuleExist(IMMDeviceCollection*, UINT32, UINT32) { return E_FAIL; }

HRESULT CApoBase::GetApoNotificationRegistrationInfo(APO_NOTIFICATION_DESCRIPTOR** descriptors,
                                                     DWORD* count) {
  if (!descriptors || !count) return E_POINTER;
  *descriptors = nullptr;
  *count = 0;
  if (!m_device) return E_FAIL;
  auto list = AllocateTaskMemory<APO_NOTIFICATION_DESCRIPTOR>(1);
  if (!list) return E_OUTOFMEMORY;
  list[0] = {};
  list[0].type = APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE;
  // Detach passes a reference to the caller along with the list, and m_device keeps its own.
  list[0].audioEndpointPropertyChange.device = m_device.As<IMMDevice>().Detach();
  *descriptors = list.release();
  *count = 1;
  return S_OK;
}

// Handing `result` back lets a caller log and return in one statement.
HRESULT CApoBase::LogFailure(HRESULT result, const LogFormat& message) const {
  Log(m_logger, LogLevel::kError, message, result, ErrorText(result));
  return result;
}
