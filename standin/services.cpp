#include "standin/services.h"

#include <rtworkq.h>

#include <cstdarg>
#include <cwchar>

#include "standin/failure.h"

namespace standin {
namespace {

// MinGW-w64 has no import library for it.
HMODULE QueueLibrary() {
  static const HMODULE library = LoadLibraryExW(L"rtworkq.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library;
}
#define QUEUE_FUNCTION(name) Export<decltype(name)>(QueueLibrary(), #name)

}  // namespace

WorkQueue::WorkQueue() {
  Check(QUEUE_FUNCTION(RtwqStartup)(), "starting the work queues");
  Check(QUEUE_FUNCTION(RtwqAllocateWorkQueue)(RTWQ_MULTITHREADED_WORKQUEUE, &m_id), "making a work queue");
}

WorkQueue::~WorkQueue() {
  QUEUE_FUNCTION(RtwqUnlockWorkQueue)(m_id);
  QUEUE_FUNCTION(RtwqShutdown)();
}

HRESULT Services::QueryService(REFGUID service, REFIID iid, void** out) {
  *out = nullptr;
  const bool offered = (service == SID_AudioProcessingObjectRTQueue &&
                        iid == __uuidof(IAudioProcessingObjectRTQueueService)) ||
                       (service == SID_AudioProcessingObjectLoggingService &&
                        iid == __uuidof(IAudioProcessingObjectLoggingService));
  return offered ? QueryInterface(iid, out) : E_NOINTERFACE;
}

HRESULT Services::GetRealTimeWorkQueue(DWORD* queue) {
  *queue = m_queue;
  return S_OK;
}

void Services::ApoLog(APO_LOG_LEVEL level, LPCWSTR format, ...) {
  wchar_t line[512] = {};
  va_list arguments;
  va_start(arguments, format);
  _vsnwprintf(line, std::size(line) - 1, format, arguments);
  va_end(arguments);
  m_log.Add(static_cast<LogLevel>(level), 0, std::wstring(L"[service] ApoLog: ") + line);
}

}  // namespace standin
