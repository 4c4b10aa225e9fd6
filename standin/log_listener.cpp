/*
 * Redirects the library's three event-tracing imports to the functions below, which turn each
 * string event into a record of the current listener. Those functions are given no listener, so
 * they find it through a global, which is null once the listener is gone; later events are then
 * dropped.
 */
#include "standin/log_listener.h"

#include <evntprov.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "standin/imports.h"

namespace standin {
namespace {

constexpr ULONG kEnableProvider = 1;
constexpr ULONGLONG kAllKeywords = ~0ull;
constexpr std::chrono::seconds kPatience(30);

std::atomic<LogListener*> g_listener;
std::atomic<LogLevel> g_detail;

ULONG WINAPI Register(LPCGUID provider, PENABLECALLBACK enable, void* context, REGHANDLE* handle) {
  *handle = 1;
  // Calls back before returning, as if a session were already listening, so the provider knows its
  // level from the start. A registration made before the redirection would miss this.
  if (enable)
    enable(provider, kEnableProvider, static_cast<UCHAR>(g_detail.load()), kAllKeywords, 0, nullptr, context);
  return ERROR_SUCCESS;
}

ULONG WINAPI Unregister(REGHANDLE) { return ERROR_SUCCESS; }

ULONG WINAPI WriteString(REGHANDLE, UCHAR level, ULONGLONG keyword, PCWSTR text) {
  // Loaded once, so that the test and the call use the same pointer.
  if (LogListener* listener = g_listener) listener->Add(static_cast<LogLevel>(level), keyword, text);
  return ERROR_SUCCESS;
}

}  // namespace

std::string_view LogRecord::Message() const {
  // "[a.cpp:7] Run: mode: 8" gives "mode: 8": the colon in the header has no space after it, so
  // the first match ends the function's name. Text without a header is returned whole.
  const size_t headerEnd = text.starts_with('[') ? text.find(": ") : std::string::npos;
  return std::string_view(text).substr(headerEnd == std::string::npos ? 0 : headerEnd + 2);
}

LogListener::LogListener(HMODULE library, LogLevel detail) {
  if (!RedirectImport(library, "EventRegister", Register) ||
      !RedirectImport(library, "EventUnregister", Unregister) ||
      !RedirectImport(library, "EventWriteString", WriteString)) {
    throw std::runtime_error("cannot listen to the library's log");
  }
  g_detail = detail;
  g_listener = this;
}

LogListener::~LogListener() { g_listener = nullptr; }

void LogListener::Add(LogLevel level, uint64_t keyword, std::wstring_view text) {
  const std::lock_guard lock(m_mutex);
  m_records.push_back({level, keyword, ToUtf8(text)});
  m_added.notify_all();
}

std::vector<LogRecord> LogListener::Find(std::string_view text) const {
  const std::lock_guard lock(m_mutex);
  return Matches(text);
}

bool LogListener::WaitFor(std::string_view text, size_t count) const {
  std::unique_lock lock(m_mutex);
  // Counts before the first wait and again at every wake-up, so earlier records count too. It
  // calls Matches because Find would lock the mutex a second time.
  return m_added.wait_for(lock, kPatience, [&] { return Matches(text).size() >= count; });
}

std::vector<LogRecord> LogListener::Take() {
  const std::lock_guard lock(m_mutex);
  return std::exchange(m_records, {});
}

std::vector<LogRecord> LogListener::Matches(std::string_view text) const {
  std::vector<LogRecord> matches;
  for (const LogRecord& record : m_records) {
    if (record.text.find(text) != std::string::npos) matches.push_back(record);
  }
  return matches;
}

std::string ToUtf8(std::wstring_view text) {
  // A UTF-16 unit needs at most three bytes, and a surrogate pair four for its two units. Four
  // units thus reserve 12 bytes, and the resize cuts them to the number written.
  constexpr size_t kMostBytesPerUnit = 3;
  std::string bytes(kMostBytesPerUnit * text.size(), '\0');
  bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                   static_cast<int>(bytes.size()), nullptr, nullptr));
  return bytes;
}

}  // namespace standin
