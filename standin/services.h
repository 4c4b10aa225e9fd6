// What the audio engine offers with the third form of initialisation.
#pragma once

#include "platform/apo_interfaces.h"
#include "platform/com.h"
#include "standin/log_listener.h"

namespace standin {

// A queue of Windows' real-time work queue library. Its end waits for the items that still run.
class WorkQueue {
 public:
  WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue();

  DWORD Id() const { return m_id; }

 private:
  DWORD m_id = 0;
};

// Ends a program after its work, with its output flushed. Under Wine, a process that exits in the usual way
// has its other threads signalled while it runs its own exit, and some of them are still ending then: the
// threads of a queue's pool end only after the queue has. Such a process can crash or be killed after all its
// work was done. So this waits until no thread has ended for a while, a second or two at most, and then ends
// the process on the spot.
[[noreturn]] void EndProcess(int exitCode);

class Services final : public ComObject<IServiceProvider, IAudioProcessingObjectRTQueueService,
                                        IAudioProcessingObjectLoggingService> {
 public:
  Services(const WorkQueue& queue, LogListener& log) : m_queue(queue.Id()), m_log(log) {}

  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override;
  STDMETHODIMP GetRealTimeWorkQueue(DWORD* queue) override;
  // The line joins the log, as "[service] ApoLog: LINE".
  void ApoLog(APO_LOG_LEVEL level, LPCWSTR format, ...) override;

 private:
  const DWORD m_queue;
  LogListener& m_log;
};

}  // namespace standin
