// Writing log records. The level is tested first, so a record that nobody listens to costs one call.
//
//   ScopeTrace trace(logger);
//   Log(logger, LogLevel::kError, L"GetDevice failed: [0x%.8x]%s", result, ErrorText(result));
#pragma once

#include <source_location>

#include "utils/format.h"
#include "utils/logger.h"

// A format, and the place in the source where it was handed to Log.
struct LogFormat {
  LogFormat(const wchar_t* format, std::source_location caller = std::source_location::current())
      : text(format), site(caller) {}

  const wchar_t* text;
  std::source_location site;
};

inline bool IsLogged(const Util::ILogger* logger, LogLevel level) {
  return logger && logger->IsEnabled(level);
}

namespace log_detail {

void Write(Util::ILogger& logger, LogLevel level, const std::source_location& site, int32_t line,
           std::wstring_view message);

}  // namespace log_detail

// The arguments are those of FormatWString. Without any, the format is written as it stands.
template <typename... Args>
void Log(Util::ILogger* logger, LogLevel level, const LogFormat& format, const Args&... args) {
  if (!IsLogged(logger, level)) return;
  const auto line = static_cast<int32_t>(format.site.line());
  if constexpr (sizeof...(args) == 0) {
    log_detail::Write(*logger, level, format.site, line, format.text);
  } else {
    log_detail::Write(*logger, level, format.site, line, FormatWString(format.text, args...));
  }
}

// For a format that ends in "[%d]%s": appends GetLastError's code and its text to the arguments.
template <typename... Args>
void LogLastError(Util::ILogger* logger, LogLevel level, const LogFormat& format, const Args&... args) {
  const DWORD error = GetLastError();
  if (IsLogged(logger, level)) Log(logger, level, format, args..., error, ErrorText(error));
}

// Records the entry into a function and the exit from it, at the verbose level.
class ScopeTrace {
 public:
  explicit ScopeTrace(Util::ILogger* logger, std::source_location site = std::source_location::current());
  ~ScopeTrace();
  ScopeTrace(const ScopeTrace&) = delete;
  ScopeTrace& operator=(const ScopeTrace&) = delete;

 private:
  Util::ILogger* m_logger;
  std::source_location m_site;
};
