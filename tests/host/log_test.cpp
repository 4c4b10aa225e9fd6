/*
 * Checks logging from the call to the text. A trace and a message pass through loggers that filter
 * by level or are null, and the records are compared word for word. A control callback plays the
 * ETW session that sets level and keywords, and the formatting helpers are checked alone.
 */
#include "utils/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/host/recording_logger.h"

namespace {

struct Traced {
  // Points at the line of the ScopeTrace, two below, and the message is one further. A line put in
  // between breaks the expected text.
  static constexpr int kFirstLine = __LINE__ + 2;
  static const int* Fail(Util::ILogger* logger) {
    ScopeTrace trace(logger);
    Log(logger, LogLevel::kInfo, L"at 100%");
    throw std::runtime_error("unwinds");
  }
};

TEST(Log, RecordsNameTheirPlaceAndATraceClosesOnUnwinding) {
  test::RecordingLogger verbose, info(LogLevel::kInfo);
  // With a null logger the trace and the message must do nothing but let the exception through.
  for (Util::ILogger* logger : {&verbose, &info, static_cast<test::RecordingLogger*>(nullptr)}) {
    EXPECT_THROW(Traced::Fail(logger), std::runtime_error);
  }
  const auto at = [](int line) { return L"[log_test.cpp:" + std::to_wstring(line) + L"] Traced::Fail: "; };
  const std::wstring message = at(Traced::kFirstLine + 1) + L"at 100%";
  EXPECT_EQ(verbose.records, (std::vector<std::wstring>{at(Traced::kFirstLine) + L"Enter", message,
                                                        L"[log_test.cpp] Traced::Fail:  Leave"}));
  EXPECT_EQ(info.records, std::vector{message});
}

TEST(Log, ASessionChoosesLevelsAndKeywords) {
  EtwProvider provider(kEtwProviderId);
  const Util::EtwLogger host(&provider, kHostLogKeyword, L""),
      sharing(&provider, kAudioSharingLogKeyword, L"");
  // Code 1 enables and 0 disables, as ETW calls a provider; level 3 is warning.
  const auto control = [&](ULONG code, UCHAR level) {
    EtwProvider::EnableCallback(nullptr, code, level, kHostLogKeyword, 0, nullptr, &provider);
  };
  EXPECT_FALSE(host.IsEnabled(LogLevel::kError));

  control(1, 3);
  EXPECT_TRUE(host.IsEnabled(LogLevel::kWarning));
  EXPECT_FALSE(host.IsEnabled(LogLevel::kInfo));
  EXPECT_FALSE(sharing.IsEnabled(LogLevel::kError));

  control(0, 3);
  EXPECT_FALSE(host.IsEnabled(LogLevel::kError));

  EXPECT_EQ(GetLogger(1), GetLogger(1));
  EXPECT_NE(GetLogger(1), GetLogger(0x20));
  EXPECT_NE(GetLoggerById(1), GetLogger(1));
}

TEST(Format, WritesWideTextNumbersAndArrays) {
  // %d takes the low 32 bits, so 0x100000007 prints as 7.
  EXPECT_EQ(FormatWString(L"%s|%-4s|%%s|%.8x|%d|%2.2x", std::wstring(L"wide"), L"ab", E_FAIL,
                          uint64_t{0x100000007}, uint8_t{10}),
            L"wide|ab  |%s|80004005|7|0a");
  EXPECT_EQ(FormatWString(L"%s", std::wstring(5000, L'x')), std::wstring(5000, L'x'));

  const int32_t values[] = {1, -2, 300};
  EXPECT_EQ(FormatArray(values, 3), L"1, -2, 300");
  // 300 is 0x12c, padded to a width of 4 behind the prefix.
  EXPECT_EQ(FormatArray(values + 2, 1, kHexadecimal, L"#", L";", 4), L"# 12c");
  EXPECT_EQ(FormatArray(values, 0), L"NULL");
  EXPECT_THROW(FormatArray(values, 3, 0x20), std::out_of_range);

  EXPECT_TRUE(ErrorText(DWORD{ERROR_FILE_NOT_FOUND}).ends_with(L"\r\n"));
  EXPECT_EQ(ErrorText(DWORD{0x2BADF00D}), L"");
}

}  // namespace
