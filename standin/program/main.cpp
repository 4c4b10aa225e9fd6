// Streams a WAV file through VelmarAPO.dll as the Windows audio engine would.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/mivo_vr.h"
#include "platform/com.h"
#include "standin/failure.h"
#include "standin/log_listener.h"
#include "standin/program/demo.h"
#include "standin/program/job.h"
#include "standin/program/setting_check.h"
#include "standin/services.h"
#include "standin/settings.h"
#include "standin/wav/wav_format.h"

namespace standin {
namespace {

constexpr char kDescription[] =
    "Streams a WAV file through VelmarAPO.dll as the Windows audio engine would.\n"
    "With no arguments, it makes a 5.1 demonstration and renders that for headphones.\n";

constexpr size_t kHelpWidth = 116;

// "Output modes (...): 0 mono, 1 stereo, ...", in lines of the help's width.
std::string OutputModesHelp() {
  std::string help, line = "Output modes (pid 40 in docs/properties.md):";
  constexpr uint32_t kLast = MIVO_VR_MODE_ADVANCED_SPEAKERS;
  for (uint32_t mode = 0; mode <= kLast; ++mode) {
    const std::string entry =
        " " + std::to_string(mode) + " " + std::string(OutputModeName(mode)) + (mode == kLast ? "." : ",");
    if (line.size() + entry.size() > kHelpWidth) help += std::exchange(line, "") + "\n";
    line += line.empty() ? entry.substr(1) : entry;
  }
  return help + line + "\n";
}

constexpr char kExamples[] =
    R"(Modes 8 and 9 are virtual surround on headphones, 12 and 13 on two speakers; 10, 11 and 15 on speakers, folded by a
matrix into the endpoint's channels (a built-in one, if none is given). 15 needs extended-bed-enable=1, which forbids
10 to 13.
A mode that does not yield as many channels as --channels gives way to the plain one that does; a note tells which,
and --log shows what the object logs.
A pid is the number of a processing parameter in docs/properties.md; --set PID=VALUE hands the value over unchecked.

Examples:
  film.wav out.wav --endpoint headphones --set output-mode=8
  song.wav out.wav --set volume-leveler-enable=1 --set system-gain=-96
  song.wav out.wav --set graphic-equalizer-enable=1 --set graphic-equalizer-bands=2,2,100,8000,2,96,-48)";

std::string SettingsHelp() {
  constexpr size_t kNameWidth = 47;
  std::string help = "Settings (in a record, N is the number of bands, or of values, and opens each list):\n";
  for (const Setting& setting : Settings()) {
    help += "  " + setting.name + std::string(kNameWidth - setting.name.size(), ' ') + setting.ValuesText() +
            "\n";
  }
  return help + "\n" + OutputModesHelp() + kExamples;
}

Assignment ParseAssignment(const std::string& text) {
  const std::string malformed = "\"" + text + "\" is not NAME=INTEGER or NAME=INTEGER,INTEGER,...";
  const size_t equals = text.find('=');
  if (equals == std::string::npos) throw std::runtime_error(malformed);
  Assignment assignment{text.substr(0, equals), {}};
  const char* const end = text.data() + text.size();
  for (const char* next = text.data() + equals; next != end;) {
    next += 1 + std::strspn(next + 1, " ");
    const auto [stop, error] = std::from_chars(next, end, assignment.words.emplace_back());
    if (error != std::errc() || (stop != end && *stop != ',')) throw std::runtime_error(malformed);
    next = stop;
  }
  return assignment;
}

std::filesystem::path FromUtf8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

// In UTF-8. Those that main is given have lost what the ANSI code page lacks.
std::vector<std::string> Arguments() {
  int count = 0;
  const std::unique_ptr<wchar_t*[], decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                               LocalFree);
  if (!wide) throw std::runtime_error("the command line cannot be read");
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
  return arguments;
}

// Nothing if the user asked for help, and got it.
std::optional<Job> ParseArguments(std::vector<std::string> arguments) {
  Job job;
  std::string input, output, endpoint;
  std::vector<std::string> assignments;
  CLI::App app(kDescription, "run");
  app.allow_windows_style_options(false);  // or a path that begins with a slash would be an option
  app.footer(SettingsHelp());
  app.add_option("IN", input, "16-, 24- or 32-bit PCM or float WAV, of 1, 2, 4, 6 or 8 channels")->required();
  app.add_option(
         "OUT", output,
         "Float WAV of the whole input, with the latency taken out but audio sharing's, which makes it "
         "longer")
      ->required();
  app.add_option("--endpoint", endpoint, "What the audio is played on (default: speakers)")
      ->check(CLI::IsMember({"speakers", "headphones"}));
  app.add_option("--channels", job.outputChannels, "The endpoint's channels (default: 2)")
      ->check(CLI::IsMember({1, 2, 4, 6, 8}));
  app.add_option("--set", assignments,
                 "A setting below, in its range, or a pid (below) with any value; may be repeated")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  app.add_option("--period", job.period, "Frames per call of the object (default: 10 ms)")
      ->check(CLI::Range(1, 32000));
  app.add_flag("--log", job.showLog, "Shows what the object logs");
  try {
    std::ranges::reverse(arguments);  // as CLI11 wants them
    app.parse(arguments);
  } catch (const CLI::CallForHelp&) {
    std::string help = app.help();
    if (!help.ends_with('\n')) help += '\n';  // the footer ends without one
    std::fputs(help.c_str(), stdout);
    return std::nullopt;
  }
  job.input = FromUtf8(input);
  job.output = FromUtf8(output);
  job.headphones = endpoint == "headphones";
  for (const std::string& text : assignments)
    CheckSetting(job.assignments.emplace_back(ParseAssignment(text)));
  return job;
}

// The current folder as the user's shell knows it, which under Wine is not its name with a drive letter.
std::string CurrentFolder() {
  const std::filesystem::path folder = std::filesystem::current_path() / "";
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  constexpr char kToUnixName[] = "wine_get_unix_file_name";
  if (!GetProcAddress(kernel, kToUnixName)) return PathText(folder);
  char* unixName = Export<char*(const wchar_t*)>(kernel, kToUnixName)(folder.c_str());
  if (!unixName) return PathText(folder);
  std::string name = unixName;
  HeapFree(GetProcessHeap(), 0, unixName);
  return name;
}

// As a Unix shell reports a program that SIGINT ended.
constexpr int kInterruptedExit = 130;

// Set by the first Ctrl-C, or the closing of the console; under Wine, SIGINT arrives as Ctrl-C. The rendering
// stops at the next period, and says so. A kill leaves nothing either, as the unfinished output is deleted
// with the process.
std::atomic<bool> interrupted = false;

// What a stop says: "error: interrupted; out.wav is left as it was\n", once the output is named.
const std::string unnamedStop = "error: interrupted\n";
std::string namedStop;
std::atomic<const std::string*> stopMessage = &unnamedStop;

// The job stops at the flag, and a stop names its output.
void Watch(Job& job) {
  job.interrupted = &interrupted;
  namedStop = std::string("error: ") + Interrupted(job.output).what() + "\n";
  stopMessage = &namedStop;
}

DWORD WINAPI SayStop(void*) {
  const std::string& message = *stopMessage.load();
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()), &written,
            nullptr);
  return 0;
}

// Where the program hangs outside the loop that reads the flag, it must still end. Standard error may be a
// pipe that nobody reads, which may be what holds the main thread: the message has a moment, no more.
[[noreturn]] void StopAtOnce() {
  constexpr DWORD kMessageMs = 200;
  if (const HANDLE thread = CreateThread(nullptr, 0, SayStop, nullptr, 0, nullptr)) {
    WaitForSingleObject(thread, kMessageMs);
    CloseHandle(thread);
  }
  TerminateProcess(GetCurrentProcess(), kInterruptedExit);
  std::abort();  // never reached: the call ends this thread too
}

BOOL WINAPI Interrupt(DWORD event) {
  const bool again = interrupted.exchange(true);
  if (event == CTRL_C_EVENT && !again) return TRUE;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) StopAtOnce();
  // The console closes, or the user logs off, and Windows ends the process when this returns, or 5 s on. The
  // main thread ends it first, with its message, at the next period.
  constexpr DWORD kCloseMs = 4000;
  Sleep(kCloseMs);
  StopAtOnce();
}

void Demonstrate() {
  Job job;
  job.input = "demo-5.1.wav";
  job.output = "demo-headphones.wav";
  Watch(job);
  job.headphones = true;
  job.assignments = {{"output-mode", {8}}};
  WriteDemonstration(job.input);
  const std::string summary = Render(job);
  const std::string folder = CurrentFolder();
  std::printf("The 5.1 signal:  %s%s\n", folder.c_str(), PathText(job.input).c_str());
  std::printf("For headphones:  %s%s\n", folder.c_str(), PathText(job.output).c_str());
  std::puts(summary.c_str());
}

int Run() try {
  SetConsoleCtrlHandler(Interrupt, TRUE);
  // Plain line feeds suit a Windows console and a Unix pipe alike.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const std::vector<std::string> arguments = Arguments();
  if (arguments.empty()) {
    Demonstrate();
  } else if (auto job = ParseArguments(arguments)) {
    Watch(*job);
    std::puts(Render(*job).c_str());
  }
  return EXIT_SUCCESS;
} catch (const Interrupted& stop) {
  std::fprintf(stderr, "error: %s\n", stop.what());
  return kInterruptedExit;
} catch (const std::exception& error) {
  std::fprintf(stderr, "error: %s\n", error.what());
  return EXIT_FAILURE;
}

}  // namespace
}  // namespace standin

int main() { standin::EndProcess(standin::Run()); }
