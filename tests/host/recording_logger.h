/*
 * Keeps log records in memory, where tests compare the whole list or search it; a mutex guards
 * writing and searching, as records may come from other threads.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "utils/logger.h"

namespace test {

// Keeps the records up to a level, as "header: message".
class RecordingLogger : public Util::ILogger {
 public:
  explicit RecordingLogger(LogLevel limit = LogLevel::kVerbose) : m_limit(limit) {}

  bool IsEnabled(LogLevel level) const override { return level <= m_limit; }
  // Does not filter by itself: the caller has to ask IsEnabled first.
  void Log(LogLevel, std::wstring_view file, int32_t line, std::wstring_view function,
           std::wstring_view message) override {
    std::lock_guard lock(m_mutex);
    records.push_back(FormatLogHeader(file, line, function) + L": " + std::wstring(message));
  }

  bool Saw(std::wstring_view text) {
    std::lock_guard lock(m_mutex);
    return std::ranges::any_of(records, [&](const std::wstring& r) { return r.find(text) != r.npos; });
  }

  // Read directly only when no thread logs any more.
  std::vector<std::wstring> records;

 private:
  LogLevel m_limit;
  std::mutex m_mutex;
};

}  // namespace test
