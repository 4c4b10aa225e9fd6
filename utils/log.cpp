#include "utils/log.h"

#include <algorithm>

#include "utils/portable/strings.h"

namespace {

constexpr int32_t kNoLine = -1;

// Paths and identifiers of this project are ASCII.
std::wstring Widen(std::string_view text) { return {text.begin(), text.end()}; }

// "Class::Method" out of a signature such as "virtual int Class::Method(int) const".
std::wstring QualifiedName(std::wstring signature) {
  for (const wchar_t* scope : {L"{anonymous}::", L"(anonymous namespace)::"})
    ReplaceAll(signature, scope, L"");
  signature = signature.substr(0, signature.find(L'('));
  return signature.substr(signature.find_last_of(L" *&") + 1);
}

}  // namespace

void log_detail::Write(Util::ILogger& logger, LogLevel level, const std::source_location& site, int32_t line,
                       std::wstring_view message) {
  // A cross compiler spells the path with forward slashes.
  std::wstring file = Widen(site.file_name());
  std::ranges::replace(file, L'/', L'\\');
  logger.Log(level, file, line, QualifiedName(Widen(site.function_name())), message);
}

ScopeTrace::ScopeTrace(Util::ILogger* logger, std::source_location site) : m_logger(logger), m_site(site) {
  Log(m_logger, LogLevel::kVerbose, {L"Enter", m_site});
}

ScopeTrace::~ScopeTrace() {
  if (IsLogged(m_logger, LogLevel::kVerbose)) {
    log_detail::Write(*m_logger, LogLevel::kVerbose, m_site, kNoLine, L" Leave");
  }
}
