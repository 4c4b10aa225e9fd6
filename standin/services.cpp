/*
 * Provides a real-time work queue, an object that hands out its id and a log service, and a way to
 * end the process once its threads have settled. The queue functions are looked up by name in a
 * DLL that is loaded on first use.
 */
#include "standin/services.h"

#include <rtworkq.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "standin/failure.h"

namespace standin {
namespace {

// MinGW-w64 has no import library for it.
HMODULE QueueLibrary() {
  // Loaded once and never freed, so the function pointers taken from it stay valid.
  static const HMODULE library = LoadLibraryExW(L"rtworkq.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library;
}
// decltype uses the header's declaration for the type alone, so nothing has to be linked.
#define QUEUE_FUNCTION(name) Export<decltype(name)>(QueueLibrary(), #name)

}  // namespace

WorkQueue::WorkQueue() {
  Check(QUEUE_FUNCTION(RtwqStartup)(), "starting the work queues");
  Check(QUEUE_FUNCTION(RtwqAllocateWorkQueue)(RTWQ_MULTITHREADED_WORKQUEUE, &m_id), "making a work queue");
}

WorkQueue::~WorkQueue() {
  // The queue is given up before the shutdown that matches the constructor's startup.
  QUEUE_FUNCTION(RtwqUnlockWorkQueue)(m_id);
  QUEUE_FUNCTION(RtwqShutdown)();
}

namespace {

// Those that Wine's server still counts as running.
int ThreadsOfThisProcess() {
  const HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  // A constant count looks like quiet, so EndProcess still finishes after its short wait.
  if (threads == INVALID_HANDLE_VALUE) return 1;
  const KernelHandle snapshot(threads);
  int count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    // The snapshot covers the threads of the whole system, whatever process id it is given.
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  }
  return count;
}

}  // namespace

void EndProcess(int exitCode) {
  constexpr DWORD kStepMs = 10, kQuietMs = 50, kLongestMs = 2000;
  int threads = ThreadsOfThisProcess();
  for (DWORD waited = 0, quiet = 0; quiet < kQuietMs && waited < kLongestMs; waited += kStepMs) {
    Sleep(kStepMs);
    const int now = ThreadsOfThisProcess();
    // Only a falling count restarts the quiet time. With no thread ending, five steps of 10 ms
    // reach 50 and the loop stops; a drop at the fourth step means five more.
    quiet = now < threads ? 0 : quiet + kStepMs;
    threads = now;
  }
  // TerminateProcess skips the C runtime's exit, so buffered output would be lost without this.
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  std::abort();  // never reached: the call ends this thread too
}

HRESULT Services::QueryService(REFGUID service, REFIID iid, void** out) {
  *out = nullptr;
  const bool offered = (service == SID_AudioProcessingObjectRTQueue &&
                        iid == __uuidof(IAudioProcessingObjectRTQueueService)) ||
                       (service == SID_AudioProcessingObjectLoggingService &&
                        iid == __uuidof(IAudioProcessingObjectLoggingService));
  // Service and interface must match as a pair; otherwise the caller gets E_NOINTERFACE and a null
  // pointer.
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
  // A longer line is cut at 511 characters. The function then writes no terminator, and the zeroed
  // last element serves as one.
  _vsnwprintf(line, std::size(line) - 1, format, arguments);
  va_end(arguments);
  m_log.Add(static_cast<LogLevel>(level), 0, std::wstring(L"[service] ApoLog: ") + line);
}

}  // namespace standin
