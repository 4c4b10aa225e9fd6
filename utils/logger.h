// Where the host's diagnostics go: one ETW provider, with one logger per keyword.
#pragma once

#include <windows.h>

#include <evntprov.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// ETW's level numbers.
enum class LogLevel : uint8_t { kError = 2, kWarning = 3, kInfo = 4, kVerbose = 5 };

// ETW keywords.
inline constexpr uint64_t kHostLogKeyword = 0x1;
inline constexpr uint64_t kByIdLogKeyword = 0x4;
inline constexpr uint64_t kAudioSharingLogKeyword = 0x20;

inline constexpr GUID kEtwProviderId = {
    0x23A46DB4, 0x562B, 0x44A3, {0x9C, 0x4F, 0x1D, 0x55, 0x98, 0x26, 0x2B, 0x8E}};

// "[file:line] function", or "[file] function" for a line of 0 or less. Of the file's path only what
// follows the last backslash is kept.
std::wstring FormatLogHeader(std::wstring_view file, int32_t line, std::wstring_view function);

// One registration with ETW. If that fails, nothing is ever enabled or written.
class EtwProvider {
 public:
  explicit EtwProvider(const GUID& id);
  ~EtwProvider();
  EtwProvider(const EtwProvider&) = delete;
  EtwProvider& operator=(const EtwProvider&) = delete;

  // ETW calls this, on a thread of its own, when a trace session changes. `context` is the provider.
  static void NTAPI EnableCallback(LPCGUID source, ULONG controlCode, UCHAR level, ULONGLONG matchAnyKeyword,
                                   ULONGLONG matchAllKeyword, PEVENT_FILTER_DESCRIPTOR filter, PVOID context);

  bool IsEnabled(LogLevel level, uint64_t keyword) const;
  void Write(LogLevel level, uint64_t keyword, std::wstring_view file, int32_t line,
             std::wstring_view function, std::wstring_view message) const;

 private:
  REGHANDLE m_handle = 0;
  std::atomic<bool> m_enabled = false;
  std::atomic<uint8_t> m_level = 0;
  std::atomic<uint64_t> m_matchAnyKeyword = 0;
};

namespace Util {

class ILogger {
 public:
  virtual ~ILogger() = default;
  // Allocates nothing and takes no lock.
  virtual bool IsEnabled(LogLevel level) const = 0;
  // Writes whatever the level; callers ask IsEnabled first, as the functions of utils/log.h do.
  virtual void Log(LogLevel level, std::wstring_view file, int32_t line, std::wstring_view function,
                   std::wstring_view message) = 0;
};

class EtwLogger : public ILogger {
 public:
  // `prefix` goes in front of every message.
  EtwLogger(const EtwProvider* provider, uint64_t keyword, std::wstring_view prefix)
      : m_provider(provider), m_keyword(keyword), m_prefix(prefix) {}

  bool IsEnabled(LogLevel level) const override;
  void Log(LogLevel level, std::wstring_view file, int32_t line, std::wstring_view function,
           std::wstring_view message) override;

 private:
  const EtwProvider* m_provider;
  uint64_t m_keyword;
  std::wstring m_prefix;
};

}  // namespace Util

// The process-wide logger of a keyword; it stays valid until the module unloads. The first call registers
// the provider. Takes a mutex, so real-time code keeps the pointer.
Util::ILogger* GetLogger(uint64_t keyword);

// The same for loggers whose messages begin with "[id] ", on a registration of their own.
Util::ILogger* GetLoggerById(int32_t id);
