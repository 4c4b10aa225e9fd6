#include "utils/shared_memory/shared_memory_controller.h"

#include <avrt.h>
#include <sddl.h>

#include "utils/log.h"
#include "utils/shared_memory/long_work_item.h"

SharedMemoryController::SharedMemoryController(Util::ILogger* logger) : m_logger(logger) {}

SharedMemoryController::~SharedMemoryController() { Close(); }

bool SharedMemoryController::Create(const Config& config) { return Initialize(config, Role::kCreator); }

bool SharedMemoryController::Open(const Config& config) { return Initialize(config, Role::kOpener); }

bool SharedMemoryController::Initialize(const Config& config, Role role) {
  if (!m_initialized) m_initialized = InitSharedMemoryImpl(config, role);
  if (!m_initialized) Close();
  return m_initialized;
}

// A new mapping comes zeroed. Clearing it again could erase what a second creator has written since.
bool SharedMemoryController::InitSharedMemoryImpl(const Config& config, Role role) {
  ScopeTrace trace(m_logger);
  m_size = config.size;
  m_isGlobal = config.isGlobal;
  m_manualReset = config.manualReset;
  if (!config.security.empty() && !ParseSecurity(config.security)) return false;

  const bool create = role == Role::kCreator;
  const std::wstring mappingName = FormatWString(L"%sMAPPING-FILE-%s", NamePrefix(), config.name);
  const std::wstring mutexName = FormatWString(L"%sMAPPING-FILE-MUTEX-%s", NamePrefix(), config.name);
  const std::wstring eventName = FormatWString(L"%sMAPPING-FILE-EVENT-%s", NamePrefix(), config.name);
  Log(m_logger, LogLevel::kVerbose, L"Ready to open/create file mapping. Name  = %s, buffer size = %d",
      mappingName, m_size);

  const HANDLE mapping = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, Security(), PAGE_READWRITE, 0,
                                                     m_size, mappingName.c_str())
                                : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, mappingName.c_str());
  if (!Keep(m_mapping, mapping, role, L"FileMapping")) return false;

  const HANDLE mutex = create ? CreateMutexW(Security(), FALSE, mutexName.c_str())
                              : OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName.c_str());
  if (!Keep(m_mutex, mutex, role, L"Mutex")) return false;

  // Naming the size makes this fail when a peer has made the mapping smaller.
  m_view.reset(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, m_size));
  if (!m_view) {
    LogLastError(m_logger, LogLevel::kError, L"MapViewOfFile failed. [%d]%s");
    return false;
  }

  const HANDLE event = create ? CreateEventW(Security(), m_manualReset, FALSE, eventName.c_str())
                              : OpenEventW(EVENT_ALL_ACCESS, FALSE, eventName.c_str());
  if (!Keep(m_dataEvent, event, role, L"Event")) return false;

  return Keep(m_isShouldStopNotify, CreateEventW(nullptr, FALSE, FALSE, nullptr), Role::kCreator,
              L"Event for m_isShouldStopNotify");
}

bool SharedMemoryController::ParseSecurity(const std::wstring& text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    LogLastError(m_logger, LogLevel::kError,
                 L"ConvertStringSecurityDescriptorToSecurityDescriptor for string [%s] failed! [%d]%s", text);
    return false;
  }
  m_descriptor.reset(descriptor);
  m_attributes = {sizeof m_attributes, descriptor, FALSE};
  return true;
}

// An opener may simply have come before its peer, so its failure is only a warning.
bool SharedMemoryController::Keep(KernelHandle& owner, HANDLE handle, Role role, const wchar_t* kind) {
  if (!handle && role == Role::kCreator)
    LogLastError(m_logger, LogLevel::kError, L"Create%s failed. [%d]%s", kind);
  if (!handle && role == Role::kOpener)
    LogLastError(m_logger, LogLevel::kWarning, L"Open%s failed. [%d]%s", kind);
  owner.reset(handle);
  return handle != nullptr;
}

void SharedMemoryController::Close() {
  StopWatch();
  m_initialized = false;
  m_view.reset();
  m_mapping.reset();
  m_mutex.reset();
  m_dataEvent.reset();
  m_isShouldStopNotify.reset();
  m_descriptor.reset();
}

bool SharedMemoryController::LockBuffer(uint32_t milliseconds) {
  if (!m_initialized) {
    Log(m_logger, LogLevel::kError, L"Object is failed to init. Cannot read data.");
    return false;
  }
  const DWORD result = WaitForSingleObject(m_mutex.get(), milliseconds);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return true;
  LogLastError(m_logger, LogLevel::kError,
               L"WaitForSingleObject for mutex failed. result = 0x%.8x, last error = [%d]%s", result);
  return false;
}

bool SharedMemoryController::LockBuffer(uint32_t milliseconds, uint8_t** view, uint32_t* size) {
  if (!LockBuffer(milliseconds)) return false;
  *view = View();
  *size = m_size;
  return true;
}

void SharedMemoryController::UnlockBuffer(bool notify) {
  ReleaseMutex(m_mutex.get());
  if (notify) (m_manualReset ? PulseEvent : SetEvent)(m_dataEvent.get());
}

void SharedMemoryController::UseWorkQueue(bool use, uint32_t queue) {
  m_useWorkQueue = use;
  m_workQueue = queue;
}

bool SharedMemoryController::StartWatch(IShareMemoryObserver* observer) {
  if (m_observer || !observer || !m_isShouldStopNotify) return false;
  // A stop that no loop has taken would end this one at once.
  ResetEvent(m_isShouldStopNotify.get());
  m_observer = observer;

  if (m_useWorkQueue) {
    m_workItem = LongWorkItem::Queue(m_workQueue, [this] { WatchLoop(); });
    if (!m_workItem) m_observer = nullptr;
    return m_workItem != nullptr;
  }
  m_watchThread = std::thread([this] {
    DWORD task = 0;
    const HANDLE raised = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
    WatchLoop();
    if (raised) AvRevertMmThreadCharacteristics(raised);
  });
  return true;
}

void SharedMemoryController::StopWatch() {
  if (m_isShouldStopNotify) SetEvent(m_isShouldStopNotify.get());
  m_workItem.reset();
  if (m_watchThread.joinable()) m_watchThread.join();
  m_observer = nullptr;
}

void SharedMemoryController::WatchLoop() {
  if (const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED); FAILED(result)) {
    Log(m_logger, LogLevel::kError, L"CoInitializeEx failed. [0x%.8x]%s", result, ErrorText(result));
    return;
  }
  while (WaitUnlessStopped(m_dataEvent.get(), L"signalsDataReady") &&
         WaitUnlessStopped(m_mutex.get(), L"signalsMutex")) {
    m_observer->OnSharedMemoryData(View(), m_size);
    ReleaseMutex(m_mutex.get());
    m_observer->OnSharedMemoryUnlocked();
  }
  CoUninitialize();
}

// The stop event comes first, so it wins over a peer that signals without pause.
bool SharedMemoryController::WaitUnlessStopped(HANDLE object, const wchar_t* waitName) {
  const HANDLE signals[] = {m_isShouldStopNotify.get(), object};
  const DWORD result = WaitForMultipleObjects(2, signals, FALSE, INFINITE);
  if (result == WAIT_OBJECT_0 + 1 || result == WAIT_ABANDONED_0 + 1) return true;
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED_0) {
    LogLastError(m_logger, LogLevel::kError,
                 L"WaitForMultipleObjects for %s failed. exit watch loop. ret = %d, [%d]%s", waitName,
                 result);
  }
  return false;
}
