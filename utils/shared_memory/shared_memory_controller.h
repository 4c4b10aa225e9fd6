// A named block of memory that other processes map too, with the mutex that guards it and the event that
// announces new data. Whatever is read from the block may be garbage, and may change between two reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/com.h"
#include "utils/logger.h"
#include "utils/owners.h"

// Only Local Service, under which the audio engine runs, and Local System may open the objects.
inline constexpr wchar_t kSharedMemorySecurity[] = L"D:(A;;GA;;;LS)(A;;GA;;;SY)";

// The longest that the APO waits for a peer to release a block.
inline constexpr uint32_t kSharedMemoryWaitMs = 20;

// Both calls come on the watch loop's thread.
class IShareMemoryObserver {
 public:
  // The block's mutex is held, so this must be short.
  virtual void OnSharedMemoryData(const uint8_t* view, uint32_t size) = 0;
  virtual void OnSharedMemoryUnlocked() = 0;

 protected:
  ~IShareMemoryObserver() = default;
};

class LongWorkItem;

// The owner serialises all calls but LockBuffer and UnlockBuffer. Failures are logged.
class SharedMemoryController {
 public:
  struct Config {
    std::wstring name;
    uint32_t size = 0;
    std::wstring security;  // SDDL; empty for the default
    bool isGlobal = false;  // visible in every logon session
    bool manualReset = false;
  };

  explicit SharedMemoryController(Util::ILogger* logger);
  virtual ~SharedMemoryController();

  // A block that exists keeps its contents; a new one is all zeros. Both do nothing if one is open.
  bool Create(const Config& config);
  bool Open(const Config& config);
  void Close();
  bool IsInitialized() const { return m_initialized; }

  // The mutex of a peer that died counts as obtained. Unlock on the same thread.
  bool LockBuffer(uint32_t milliseconds);
  bool LockBuffer(uint32_t milliseconds, uint8_t** view, uint32_t* size);
  void UnlockBuffer(bool notify);

  // Where the next watch runs: as an item of a real-time work queue, or on a thread of its own.
  void UseWorkQueue(bool use, uint32_t queue);
  // Shows the block to the observer after every data event. False if a watch is running.
  bool StartWatch(IShareMemoryObserver* observer);
  // Returns once the observer is no longer called.
  void StopWatch();

 protected:
  uint8_t* View() const { return static_cast<uint8_t*>(m_view.get()); }
  uint32_t Size() const { return m_size; }
  // One load or store each, so that what was tested is what is used. `offset` is a multiple of 4.
  uint32_t LoadWord(size_t offset) const {
    return *reinterpret_cast<const volatile uint32_t*>(View() + offset);
  }
  void StoreWord(size_t offset, uint32_t value) {
    *reinterpret_cast<volatile uint32_t*>(View() + offset) = value;
  }

  const wchar_t* NamePrefix() const { return m_isGlobal ? L"Global\\" : L""; }
  SECURITY_ATTRIBUTES* Security() { return m_descriptor ? &m_attributes : nullptr; }

  Util::ILogger* const m_logger;
  KernelHandle m_dataEvent;  // may be replaced while no watch runs

 private:
  enum class Role { kCreator, kOpener };

  bool Initialize(const Config& config, Role role);
  bool InitSharedMemoryImpl(const Config& config, Role role);
  bool ParseSecurity(const std::wstring& text);
  bool Keep(KernelHandle& owner, HANDLE handle, Role role, const wchar_t* kind);

  void WatchLoop();
  bool WaitUnlessStopped(HANDLE object, const wchar_t* waitName);

  uint32_t m_size = 0;
  bool m_isGlobal = false;
  bool m_manualReset = false;
  bool m_initialized = false;
  LocalPtr<void> m_descriptor;
  SECURITY_ATTRIBUTES m_attributes = {};
  KernelHandle m_mapping;
  KernelHandle m_mutex;
  MappedView m_view;

  IShareMemoryObserver* m_observer = nullptr;
  KernelHandle m_isShouldStopNotify;
  bool m_useWorkQueue = false;
  uint32_t m_workQueue = 0;
  std::thread m_watchThread;
  std::unique_ptr<LongWorkItem> m_workItem;
};
