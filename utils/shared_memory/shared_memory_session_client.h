// One of several listeners to a block in which another process publishes parameters.
//
// After each write the peer sets one event per session, which is named after the session's GUID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "utils/shared_memory/shared_memory_controller.h"

// The block as the APO sizes it. The client serves any length of table and payload.
struct RealTimeParamBlock {
  static constexpr uint32_t kMaxSessions = 20;
  static constexpr uint32_t kPayloadSize = 2048;  // with the length word

  uint32_t sessionCount;
  GUID sessions[kMaxSessions];
  uint32_t payloadLength;
  uint8_t payload[kPayloadSize - sizeof payloadLength];
};
static_assert(offsetof(RealTimeParamBlock, payload) == 328 && sizeof(RealTimeParamBlock) == 2372);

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
