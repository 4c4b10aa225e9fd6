// Plays the trace session that receives the DLL's ETW records.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "utils/logger.h"

namespace standin {

struct LogRecord {
  LogLevel level;
  uint64_t keyword;  // 0 for a line that came through the logging service
  std::string text;  // UTF-8, "[file:line] function: message"

  std::string_view Message() const;
};

// A real session needs an administrator, and Wine has none at all, so this takes the place of the library's
// ETW imports. Only one may exist at a time; any thread may use it.
class LogListener {
 public:
  // Must come before the library's first record. Hears every keyword, up to `detail`.
  LogListener(HMODULE library, LogLevel detail);
  ~LogListener();

  void Add(LogLevel level, uint64_t keyword, std::wstring_view text);

  // The records so far that contain `text`.
  std::vector<LogRecord> Find(std::string_view text) const;
  bool Contains(std::string_view text) const { return !Find(text).empty(); }
  // For what another thread logs: false if there are not `count` such records within half a minute.
  bool WaitFor(std::string_view text, size_t count = 1) const;

  // Returns all records so far, and forgets them.
  std::vector<LogRecord> Take();

 private:
  std::vector<LogRecord> Matches(std::string_view text) const;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_added;
  std::vector<LogRecord> m_records;
};

std::string ToUtf8(std::wstring_view text);

}  // namespace standin
