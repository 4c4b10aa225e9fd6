#include "utils/shared_memory/shared_memory_session_client.h"

#include <algorithm>

#include "utils/log.h"

namespace {

constexpr size_t kWordBytes = sizeof(uint32_t);
constexpr size_t kCountOffset = offsetof(RealTimeParamBlock, sessionCount);
constexpr size_t kTableOffset = offsetof(RealTimeParamBlock, sessions);

uint64_t LengthOffset(uint32_t maxSessions) { return kTableOffset + uint64_t{sizeof(GUID)} * maxSessions; }

}  // namespace

SharedMemorySessionClient2::SharedMemorySessionClient2(Util::ILogger* logger)
    : SharedMemoryController(logger) {
  ScopeTrace trace(m_logger);
}

// The watch has to end before the callback that it calls is destroyed.
SharedMemorySessionClient2::~SharedMemorySessionClient2() {
  if (m_connected) DisConnect();
}

bool SharedMemorySessionClient2::Initialize(uint32_t maxSessions, const std::wstring& name,
                                            uint32_t payloadSize, const std::wstring& security,
                                            bool isGlobal) {
  ScopeTrace trace(m_logger);
  if (IsInitialized()) return true;
  const uint64_t size = LengthOffset(maxSessions) + payloadSize;
  if (payloadSize < kWordBytes || size > UINT32_MAX) return false;
  m_maxSessions = maxSessions;
  return Create(
      {.name = name, .size = static_cast<uint32_t>(size), .security = security, .isGlobal = isGlobal});
}

bool SharedMemorySessionClient2::Connect(Callback callback) {
  ScopeTrace trace(m_logger);
  if (!IsInitialized()) return false;
  if (m_connected) DisConnect();
  if (FAILED(CoCreateGuid(&m_session))) return false;
  m_callback = std::move(callback);
  m_connected = CreateSession(m_session);
  return m_connected && StartWatch(this);
}

bool SharedMemorySessionClient2::DisConnect() {
  ScopeTrace trace(m_logger);
  if (!IsInitialized()) return false;
  StopWatch();
  m_connected = false;
  return DeleteSession(m_session);
}

bool SharedMemorySessionClient2::CreateSession(const GUID& session) {
  ScopeTrace trace(m_logger);
  const std::wstring eventName = NamePrefix() + GuidToString(session);
  m_dataEvent.reset();
  m_dataEvent.reset(CreateEventW(Security(), FALSE, FALSE, eventName.c_str()));
  if (!m_dataEvent) {
    LogLastError(m_logger, LogLevel::kWarning, L"CreateEvent [%s] failed. [%d]%s.", eventName);
    return false;
  }
  if (!LockTable()) return false;
  const bool listed = AddToTable(session);
  UnlockBuffer(false);
  return listed;
}

bool SharedMemorySessionClient2::AddToTable(const GUID& session) {
  const uint32_t count = SessionCount();
  if (std::find(Table(), Table() + count, session) != Table() + count) {
    Log(m_logger, LogLevel::kVerbose, L"Session already exist. Session Guid: %s", GuidToString(session));
    return true;
  }
  if (count == m_maxSessions) {
    Log(m_logger, LogLevel::kError, L"The session queue is full. Max session number is: %d", m_maxSessions);
    return false;
  }
  Table()[count] = session;
  StoreWord(kCountOffset, count + 1);
  return true;
}

bool SharedMemorySessionClient2::DeleteSession(const GUID& session) {
  ScopeTrace trace(m_logger);
  if (!LockTable()) return false;
  const uint32_t count = SessionCount();
  GUID* const end = Table() + count;
  if (GUID* found = std::find(Table(), end, session); found != end) {
    std::copy(found + 1, end, found);
    StoreWord(kCountOffset, count - 1);
    Log(m_logger, LogLevel::kVerbose, L"Removed session(id: %s)'s index is %d, remaining %d sessions.",
        GuidToString(session), found - Table(), count - 1);
  } else {
    Log(m_logger, LogLevel::kWarning, L"Current session(id: %s) not exist.", GuidToString(session));
  }
  UnlockBuffer(false);
  return true;
}

bool SharedMemorySessionClient2::LockTable() {
  if (LockBuffer(kSharedMemoryWaitMs)) return true;
  Log(m_logger, LogLevel::kError, L"Lock buffer failed");
  return false;
}

uint32_t SharedMemorySessionClient2::SessionCount() const {
  return std::min(LoadWord(kCountOffset), m_maxSessions);
}

GUID* SharedMemorySessionClient2::Table() const { return reinterpret_cast<GUID*>(View() + kTableOffset); }

void SharedMemorySessionClient2::OnSharedMemoryData(const uint8_t* view, uint32_t size) {
  const size_t lengthOffset = LengthOffset(m_maxSessions);
  const size_t payloadOffset = lengthOffset + kWordBytes;
  const uint32_t length = LoadWord(lengthOffset);
  if (m_callback && length <= size - payloadOffset) m_callback(view + payloadOffset, length);
}
