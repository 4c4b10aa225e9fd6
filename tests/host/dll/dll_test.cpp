#include "tests/host/dll/dll_test.h"

#include <cstdio>

namespace test {

void DllTest::SetAndWait(std::string_view name, int32_t value) {
  const std::string row = "| " + std::string(name) + " ";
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

Outcome RunCommand(const std::wstring& command) {
  // The shell strips the outer quotes.
  FILE* pipe = _wpopen((L"\"" + command + L" 2>&1\"").c_str(), L"r");
  if (!pipe) return {-1, "cannot start a shell"};
  std::string text;
  for (int letter; (letter = std::fgetc(pipe)) != EOF;) text += static_cast<char>(letter);
  return {_pclose(pipe), text};
}

}  // namespace test
