// One of several listeners to a block in which another process publishes parameters.
//
// The block holds a 32-bit session count, a table of session GUIDs, a 32-bit payload length and the payload.
// After each write the peer sets one event per session, which is named after the session's GUID.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "utils/shared_memory/shared_memory_controller.h"

class SharedMemorySessionClient2 : public SharedMemoryController, private IShareMemoryObserver {
 public:
  // Runs on the watch loop with the block's mutex held; the payload is valid for the call.
  using Callback = std::function<void(const uint8_t* payload, uint32_t length)>;

  explicit SharedMemorySessionClient2(Util::ILogger* logger);
  ~SharedMemorySessionClient2() override;

  // `payloadSize` includes the length word. Does nothing once it has succeeded.
  bool Initialize(uint32_t maxSessions, const std::wstring& name, uint32_t payloadSize,
                  const std::wstring& security, bool isGlobal);

  // Ends the present session, if there is one, and listens under a new one.
  bool Connect(Callback callback);
  // The callback is not called afterwards, even if the session could not be taken out of the table.
  bool DisConnect();

  bool CreateSession(const GUID& session);
  bool DeleteSession(const GUID& session);

 private:
  void OnSharedMemoryData(const uint8_t* view, uint32_t size) override;
  void OnSharedMemoryUnlocked() override {}

  bool LockTable();
  bool AddToTable(const GUID& session);
  uint32_t SessionCount() const;
  GUID* Table() const;

  bool m_connected = false;
  GUID m_session = {};
  Callback m_callback;
  uint32_t m_maxSessions = 0;
};
