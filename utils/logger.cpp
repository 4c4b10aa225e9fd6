#include "utils/logger.h"

#include <map>
#include <mutex>

#include "utils/format.h"

namespace {

constexpr ULONG kEnableProviderCode = 1;

template <typename Key>
class LoggerRegistry {
 public:
  Util::ILogger* Get(Key key, uint64_t keyword, std::wstring_view prefix) {
    std::lock_guard lock(m_mutex);
    return &m_loggers.try_emplace(key, &m_provider, keyword, prefix).first->second;
  }

 private:
  std::mutex m_mutex;
  EtwProvider m_provider{kEtwProviderId};
  std::map<Key, Util::EtwLogger> m_loggers;
};

}  // namespace

std::wstring FormatLogHeader(std::wstring_view file, int32_t line, std::wstring_view function) {
  const std::wstring name(file.substr(file.rfind(L'\\') + 1));
  return line > 0 ? FormatWString(L"[%s:%d] %s", name, line, std::wstring(function))
                  : FormatWString(L"[%s] %s", name, std::wstring(function));
}

EtwProvider::EtwProvider(const GUID& id) { EventRegister(&id, &EnableCallback, this, &m_handle); }

EtwProvider::~EtwProvider() {
  if (m_handle) EventUnregister(m_handle);
}

void NTAPI EtwProvider::EnableCallback(LPCGUID, ULONG controlCode, UCHAR level, ULONGLONG matchAnyKeyword,
                                       ULONGLONG, PEVENT_FILTER_DESCRIPTOR, PVOID context) {
  auto* provider = static_cast<EtwProvider*>(context);
  if (!provider) return;
  provider->m_level = level;
  provider->m_matchAnyKeyword = matchAnyKeyword;
  provider->m_enabled = controlCode == kEnableProviderCode;
}

bool EtwProvider::IsEnabled(LogLevel level, uint64_t keyword) const {
  return m_handle && m_enabled && m_level >= static_cast<uint8_t>(level) && (m_matchAnyKeyword & keyword);
}

void EtwProvider::Write(LogLevel level, uint64_t keyword, std::wstring_view file, int32_t line,
                        std::wstring_view function, std::wstring_view message) const {
  if (!m_handle) return;
  const std::wstring text =
      FormatWString(L"%s: %s", FormatLogHeader(file, line, function), std::wstring(message));
  EventWriteString(m_handle, static_cast<UCHAR>(level), keyword, text.c_str());
}

bool Util::EtwLogger::IsEnabled(LogLevel level) const {
  return m_provider && m_provider->IsEnabled(level, m_keyword);
}

void Util::EtwLogger::Log(LogLevel level, std::wstring_view file, int32_t line, std::wstring_view function,
                          std::wstring_view message) {
  if (m_provider) m_provider->Write(level, m_keyword, file, line, function, m_prefix + std::wstring(message));
}

Util::ILogger* GetLogger(uint64_t keyword) {
  static LoggerRegistry<uint64_t> registry;
  return registry.Get(keyword, keyword, L"");
}

Util::ILogger* GetLoggerById(int32_t id) {
  static LoggerRegistry<int32_t> registry;
  return registry.Get(id, kByIdLogKeyword, FormatWString(L"[%d] ", id));
}
