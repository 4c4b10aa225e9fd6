// The fixture of the tests that go through the DLL, as the audio engine would.
#pragma once

#include <gtest/gtest.h>

#include "standin/settings.h"
#include "standin/stream.h"
#include "tests/support/exclusive_sharing.h"
#include "tests/support/signals.h"

namespace test {

using standin::Endpoint;
using standin::InitForm;
using standin::Stream;

// A freshly loaded DLL and a speaker endpoint. Fails the test if either side is left holding an object.
class DllTest : public testing::Test {
 private:
  struct StandInObjectsCheck {
    ~StandInObjectsCheck() { EXPECT_EQ(ModuleReference::Count(), before) << "the DLL kept a reference"; }
    long before = ModuleReference::Count();
  } m_check;

 protected:
  explicit DllTest(LogLevel logDetail = LogLevel::kVerbose) : host(logDetail) {}
  ~DllTest() override { EXPECT_TRUE(host.CanUnload()); }

  // Sets a scalar parameter of `endpoint` and waits until a locked object has applied it, by either road.
  void SetAndWait(std::string_view name, int32_t value);

  standin::Host host;
  standin::LogListener& log = host.Log();
  Endpoint endpoint{host};
};

// Streams one signal per channel through a locked object; a period of 0 stands for 10 ms.
Audio Play(Stream& stream, const Audio& input, uint32_t period = 0);

// The level that a fifth of a second of quiet noise, in every input, has in all outputs together.
double OutputLevelDb(Stream& stream);

// The loudest 5 ms above 10 kHz, in steps of 1 ms.
double LoudestHighs(Samples signal, uint32_t rate = 48000);

// The ARM64 build's tests run under an emulator, some eight times as slow as the x86-64 build's. Tables that
// play many long streams play a part of them there, enough to show that the build behaves alike; the x86-64
// build plays them all.
#if defined(__aarch64__)
inline constexpr bool kEmulated = true;
#else
inline constexpr bool kEmulated = false;
#endif

// Runs a command line, and gives its exit code and all that it printed.
struct Outcome {
  int exitCode;
  std::string text;
};
Outcome RunCommand(std::wstring command);

}  // namespace test
