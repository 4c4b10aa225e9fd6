/*
 * Helpers that play signals through a locked stream, measure what comes out, and run commands. The
 * level helpers reduce audio to one figure in dB, so that a test can compare two states of the
 * object. SetAndWait ties a property change to the log row that reports it, which lets a test
 * measure only after the change has been applied.
 */
#include "tests/host/dll/dll_test.h"

#include <algorithm>

namespace test {

void DllTest::SetAndWait(std::string_view name, int32_t value) {
  const std::string row = "| " + std::string(name) + " ";
  // Counted before the change, so that a row from an earlier change of the same parameter cannot
  // end the wait.
  const size_t before = log.Find(row).size();
  endpoint.Set(name, value);
  ASSERT_TRUE(log.WaitFor(row, before + 1)) << name << " was never applied";
}

Audio Play(Stream& stream, const Audio& input, uint32_t period) {
  Signal interleaved;
  for (size_t frame = 0; frame < input[0].size(); ++frame) {
    for (const Signal& channel : input) interleaved.push_back(channel[frame]);
  }
  Audio output(stream.Format().outputChannels);
  size_t sample = 0;
  // Deals the interleaved samples out in turn: with two outputs, samples 0, 1, 2, 3 go to channels
  // 0, 1, 0, 1.
  for (float value : stream.Process(interleaved, period)) output[sample++ % output.size()].push_back(value);
  return output;
}

double OutputLevelDb(Stream& stream) {
  const standin::StreamFormat& format = stream.Format();
  // Repeats every 10 ms, so that the level does not depend on where in a block the stream stands.
  const Signal period = white_noise(-40, size_t{stream.DefaultPeriod()} * format.inputChannels);
  Signal input;
  for (int i = 0; i < 20; ++i) input.insert(input.end(), period.begin(), period.end());
  return rms_db(settled(stream.Process(input)));
}

double LoudestHighs(Samples signal, uint32_t rate) {
  // At 48000 Hz the window is 240 samples and the step 48. A signal shorter than one window yields
  // -400.
  const size_t window = rate / 200, step = rate / 1000;
  double loudest = -400;
  for (size_t at = 0; at + window <= signal.size(); at += step)
    loudest = std::max(loudest, band_db(signal.subspan(at, window), 10000, rate / 2.0, rate));
  return loudest;
}

// Through a file: a pipe would never end if the command started Wine's desktop, which inherits it.
Outcome RunCommand(std::wstring command) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("velmar-output-" + std::to_string(GetCurrentProcessId()));
  SECURITY_ATTRIBUTES inherited{.nLength = sizeof inherited, .bInheritHandle = TRUE};
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                      CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  STARTUPINFOW startup{.cb = sizeof startup,
                       .dwFlags = STARTF_USESTDHANDLES,
                       .hStdOutput = file.get(),
                       .hStdError = file.get()};
  PROCESS_INFORMATION started;
  // CreateProcessW may write into the command line, hence the string taken by value.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return {-1, "cannot start the command"};
  }
  const KernelHandle process(started.hProcess), thread(started.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD exitCode, length;
  GetExitCodeProcess(process.get(), &exitCode);
  std::string text(GetFileSize(file.get(), nullptr), '\0');
  // The child wrote through an inherited handle that shares this file position, so reading must
  // start over from the beginning.
  SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
  ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &length, nullptr);
  return {static_cast<int>(exitCode), text};
}

}  // namespace test
