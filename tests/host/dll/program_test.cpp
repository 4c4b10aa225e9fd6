// The program behind scripts/run, as a user meets it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "standin/log_listener.h"
#include "standin/wav/wav_reader.h"
#include "standin/wav/wav_writer.h"
#include "tests/host/dll/dll_test.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// Each test works in an empty folder of its own.
class Program : public testing::Test {
 protected:
  Program() {
    fs::create_directories(m_folder);
    fs::current_path(m_folder);
  }
  ~Program() override {
    fs::current_path(m_home);
    fs::remove_all(m_folder);
  }

  static Outcome Run(const std::wstring& arguments) {
    return RunCommand(L"\"" + standin::LibraryPath().replace_filename(L"velmar-run.exe").wstring() + L"\" " +
                      arguments);
  }

  static void WriteWav(const fs::path& path, uint32_t rate, uint32_t channels, const Signal& samples) {
    standin::WavWriter writer(path, rate, channels, samples.size() / channels);
    writer.Write(samples);
    writer.Commit();
  }

  static Signal ReadWav(const fs::path& path) {
    standin::WavReader reader(path);
    Signal samples(reader.Frames() * reader.Channels());
    reader.Read(samples);
    return samples;
  }

  static std::string Bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  // Overwrites a field of the header that WriteWav writes.
  static void Patch(const fs::path& path, std::streamoff offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Word(uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
  }
  static constexpr std::streamoff kMaskOffset = 40, kDataSizeOffset = 76;

  static size_t Files() { return static_cast<size_t>(std::distance(fs::directory_iterator("."), {})); }

  // The program says "error: MESSAGE" alone and exits with 1; out.wav holds 0.5 as before, and the folder
  // `files` entries.
  static void ExpectRefused(const std::wstring& arguments, const std::string& message, size_t files) {
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.exitCode, 1) << message;
    EXPECT_EQ(outcome.text, "error: " + message + "\n");
    EXPECT_EQ(ReadWav("out.wav"), Signal{0.5f});
    EXPECT_EQ(Files(), files) << message;
  }

 private:
  const fs::path m_home = fs::current_path();
  const fs::path m_folder =
      fs::temp_directory_path() / ("velmar-run-" + std::to_string(GetCurrentProcessId()));
};

TEST_F(Program, AppliesSettingsAndLinesTheOutputUpWithTheInput) {
  const Signal input = white_noise(-30, 2 * 10007);
  WriteWav(L"in put \u00e9.wav", 44100, 2, input);
  WriteWav("out.wav", 48000, 1, {1});
  // Pid 0 is the system gain; the equalizer takes a further 6 dB off everywhere.
  const Outcome outcome =
      Run(L"\"in put \u00e9.wav\" out.wav --period 333 --set 0=-96 --set graphic-equalizer-enable=1 "
          L"--set graphic-equalizer-bands=2,2,100,8000,2,-96,-96");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.text;
  EXPECT_TRUE(outcome.text.starts_with("44100 Hz, 2 to 2 channels, 0.2 s; latency 768 frames"))
      << outcome.text;
  const Signal output = ReadWav("out.wav");
  ASSERT_EQ(output.size(), input.size());
  const Match aligned = match(settled(output), settled(input), 0);
  EXPECT_NEAR(db_from_amplitude(aligned.gain), -12, 0.2);
  EXPECT_LT(aligned.error_db, -30);
}

// The figure is that of the stream as it was locked: the object tells none once it is unlocked.
TEST_F(Program, TellsTheWholeLatencyOfTheStream) {
  WriteWav("in.wav", 48000, 2, white_noise(-30, 2 * 4800));
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"", "latency 768 frames (16.0 ms)"},
      {L" --set harmonic-bass-enable=1", "latency 1792 frames (37.3 ms)"},
  };
  for (const auto& [settings, latency] : cases) {
    const Outcome outcome = Run(std::wstring(L"in.wav out.wav") + settings);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.text;
    EXPECT_NE(outcome.text.find(latency), std::string::npos) << outcome.text;
  }
}

// The object reads no mask but that of Windows' 7.1, whose surround pairs it puts into the engine's order: a
// side channel stays at the side. A mask of 0 names no speakers, and stands for those of Windows' 7.1.
TEST_F(Program, TakesTheSpeakersThatTheFileNames) {
  constexpr uint32_t kChannels = 8, kSideLeft = 6;
  const Audio sideLeft = only_in(kSideLeft, kChannels, white_noise(-30, 9600));
  Signal interleaved;
  for (size_t frame = 0; frame < sideLeft[0].size(); ++frame) {
    for (const Signal& channel : sideLeft) interleaved.push_back(channel[frame]);
  }
  WriteWav("windows.wav", 48000, kChannels, interleaved);
  fs::copy_file("windows.wav", "nameless.wav");
  Patch("nameless.wav", kMaskOffset, Word(0));

  const auto loudest = [](const wchar_t* input) {
    const Outcome outcome = Run(std::wstring(input) + L" out.wav --channels 8");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.text;
    const Signal output = ReadWav("out.wav");
    std::vector<double> power(kChannels);
    for (size_t i = 0; i < output.size(); ++i) power[i % kChannels] += double{output[i]} * output[i];
    return std::ranges::max_element(power) - power.begin();
  };
  EXPECT_EQ(loudest(L"windows.wav"), kSideLeft);
  EXPECT_EQ(loudest(L"nameless.wav"), kSideLeft);
}

// Each file renders as the one of the same samples in Windows' own layout, byte for byte: 8 channels without
// a mask, and 5.1 with its surround pair at the side, which the engine takes from there as from the back.
// Every channel has noise of its own, so that an exchange of any two would show.
TEST_F(Program, RendersTheLayoutsOfWindowsAlike) {
  const struct {
    uint32_t channels, mask, windowsMask;
    const wchar_t* settings;
  } cases[] = {{8, 0, 0x63F, L" --channels 8"}, {6, 0x60F, 0x3F, L" --channels 6"}};
  for (const auto& [channels, mask, windowsMask, settings] : cases) {
    WriteWav("named.wav", 48000, channels, white_noise(-30, channels * 9600));
    fs::remove("windows.wav");
    fs::copy_file("named.wav", "windows.wav");
    Patch("named.wav", kMaskOffset, Word(mask));
    Patch("windows.wav", kMaskOffset, Word(windowsMask));
    const Outcome named = Run(std::wstring(L"named.wav named-out.wav") + settings);
    const Outcome windows = Run(std::wstring(L"windows.wav windows-out.wav") + settings);
    ASSERT_EQ(named.exitCode, 0) << named.text;
    ASSERT_EQ(windows.exitCode, 0) << windows.text;
    const Signal output = ReadWav("windows-out.wav");
    EXPECT_EQ(output.size(), channels * 9600);
    EXPECT_GT(rms_db(output), -40) << channels;
    EXPECT_TRUE(Bytes("named-out.wav") == Bytes("windows-out.wav")) << channels << " channels, mask " << mask;
  }
}

// Any other layout would reach the engine in the place of Windows' own for the channel count: refused before
// anything renders.
TEST_F(Program, RefusesSpeakersThatTheObjectWouldTakeForOthers) {
  const std::string kTaken =
      ", which are none of the layouts that the object takes: FC; FL FR; FL FR BL BR; FL FR FC LFE BL BR or "
      "FL "
      "FR FC LFE SL SR; FL FR FC LFE BL BR SL SR";
  const struct {
    uint32_t channels, mask;
    const char* speakers;
  } cases[] = {{4, 0x107, "FL FR FC BC"},
               {8, 0xFF, "FL FR FC LFE BL BR FLC FRC"},
               {6, 0x3F | 0x600, "FL FR FC LFE BL BR SL SR"}};
  WriteWav("out.wav", 48000, 1, {0.5f});
  for (const auto& [channels, mask, speakers] : cases) {
    WriteWav("in.wav", 48000, channels, white_noise(-30, channels * 4800));
    Patch("in.wav", kMaskOffset, Word(mask));
    const Outcome outcome = Run(L"in.wav out.wav --channels 8");
    EXPECT_EQ(outcome.exitCode, 1) << speakers;
    EXPECT_EQ(outcome.text,
              "error: in.wav: the file names the speakers " + std::string(speakers) + kTaken + "\n");
    EXPECT_EQ(ReadWav("out.wav"), Signal{0.5f});
    EXPECT_EQ(Files(), 2u);
  }
}

std::string LittleEndian(uint32_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>(value >> 8 * i);
  return text;
}

// A WAV file of 48 kHz stereo as other programs write it: a plain format of `tag`, `bits` to a sample, then
// `chunks`, and the RIFF size right.
void WriteOtherWav(const fs::path& path, uint16_t tag, uint16_t bits, const std::string& chunks) {
  const uint32_t frameBytes = 2 * bits / 8;
  const std::string content = "WAVEfmt " + LittleEndian(16, 4) + LittleEndian(tag, 2) + LittleEndian(2, 2) +
                              LittleEndian(48000, 4) + LittleEndian(48000 * frameBytes, 4) +
                              LittleEndian(frameBytes, 2) + LittleEndian(bits, 2) + chunks;
  std::ofstream(path, std::ios::binary) << "RIFF" + LittleEndian(content.size(), 4) + content;
}

// A recorder that was stopped before it wrote the header leaves a data size of 0 with the samples behind it,
// perhaps with a part of a frame after the last, and the RIFF size unwritten, as 0. A data size of 0 right
// before another chunk, within a RIFF size that is right, is an empty data chunk: the chunk's bytes are not
// samples.
TEST_F(Program, ReadsADataSizeOf0AsTheWholeFramesUpToTheEnd) {
  constexpr size_t kFrames = 4800;
  WriteWav("sized.wav", 48000, 2, white_noise(-30, 2 * kFrames));
  fs::copy_file("sized.wav", "unsized.wav");
  Patch("unsized.wav", kDataSizeOffset, Word(0));
  Patch("unsized.wav", 4, Word(0));
  std::ofstream("unsized.wav", std::ios::binary | std::ios::app) << "cut";
  WriteWav("empty.wav", 48000, 2, {});
  const std::string comment = "INFOICMT" + LittleEndian(22, 4) + "recorded on the stage" + '\0';
  WriteOtherWav("listed.wav", 1, 16, "data" + LittleEndian(0, 4) + "LIST" + LittleEndian(34, 4) + comment);

  const Outcome sized = Run(L"sized.wav sized-out.wav");
  const Outcome unsized = Run(L"unsized.wav unsized-out.wav");
  const Outcome empty = Run(L"empty.wav empty-out.wav");
  const Outcome listed = Run(L"listed.wav listed-out.wav");
  ASSERT_EQ(sized.exitCode, 0) << sized.text;
  ASSERT_EQ(unsized.exitCode, 0) << unsized.text;
  ASSERT_EQ(empty.exitCode, 0) << empty.text;
  ASSERT_EQ(listed.exitCode, 0) << listed.text;
  EXPECT_TRUE(unsized.text.starts_with(
      "note: unsized.wav: the data chunk gives no size; read as the 4800 frames up to the end\n"))
      << unsized.text;
  EXPECT_EQ(ReadWav("sized-out.wav").size(), 2 * kFrames);
  EXPECT_TRUE(Bytes("unsized-out.wav") == Bytes("sized-out.wav"));
  // Truly empty: nothing to tell.
  for (const auto& [outcome, output] : {std::pair{&empty, "empty-out.wav"}, {&listed, "listed-out.wav"}}) {
    EXPECT_EQ(outcome->text.find("note:"), std::string::npos) << outcome->text;
    EXPECT_EQ(ReadWav(output).size(), 0u) << output;
  }
  // A run that stops before it renders tells its error alone.
  const Outcome refused = Run(L"unsized.wav missing/out.wav");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.text.starts_with("error: missing/out.wav: cannot create the file: ")) << refused.text;
  EXPECT_EQ(std::ranges::count(refused.text, '\n'), 1) << refused.text;
}

// What the program cannot read or render, it says by name, and the engine's own words follow.
TEST_F(Program, SaysWhatItCannotReadOrRender) {
  WriteWav("good.wav", 48000, 2, white_noise(-30, 4800));
  for (const char* form : {"RF64", "BW64"}) {
    fs::copy_file("good.wav", std::string(form) + ".wav");
    Patch(std::string(form) + ".wav", 0, form);
  }
  const std::string kCannot =
      "the engine cannot render this output mode with these channels and settings: mivo_vr_prepare failed";
  const std::pair<const wchar_t*, std::string> cases[] = {
      {L"RF64.wav out.wav", "error: RF64.wav: the file is RF64, which is not read"},
      {L"BW64.wav out.wav", "error: BW64.wav: the file is BW64, which is not read"},
      {L"good.wav out.wav --set output-mode=15",
       "error: output mode 15 needs extended-bed-enable=1; " + kCannot},
      {L"good.wav out.wav --set extended-bed-enable=1 --set output-mode=12",
       "error: extended-bed-enable=1 forbids output modes 10 to 13; " + kCannot},
      {L"good.wav out.wav --channels 6 --set extended-bed-enable=1 --set output-mode=10",
       "error: extended-bed-enable=1 forbids output modes 10 to 13; " + kCannot},
  };
  for (const auto& [arguments, message] : cases) {
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.exitCode, 1) << message;
    EXPECT_TRUE(outcome.text.starts_with(message)) << outcome.text;
    EXPECT_EQ(std::ranges::count(outcome.text, '\n'), 1) << outcome.text;
  }
  // What the words ask for renders.
  const Outcome asked =
      Run(L"good.wav out.wav --channels 4 --set extended-bed-enable=1 --set output-mode=15");
  EXPECT_EQ(asked.exitCode, 0) << asked.text;
  EXPECT_EQ(Files(), 4u);
}

// The unfinished output is a file of its own, never one that is there: here the input.
TEST_F(Program, WritesBesideTheOutputIntoNoFileThatIsThere) {
  WriteWav("source.wav", 48000, 2, white_noise(-30, 2 * 4800));
  fs::copy_file("source.wav", "take.wav.unfinished");
  WriteWav("take.wav", 48000, 1, {0.5f});
  const Outcome taken = Run(L"take.wav.unfinished take.wav");
  const Outcome plain = Run(L"source.wav plain.wav");
  ASSERT_EQ(taken.exitCode, 0) << taken.text;
  ASSERT_EQ(plain.exitCode, 0) << plain.text;
  EXPECT_TRUE(Bytes("take.wav.unfinished") == Bytes("source.wav"));
  EXPECT_TRUE(Bytes("take.wav") == Bytes("plain.wav"));
  EXPECT_EQ(ReadWav("take.wav").size(), 2u * 4800);
  EXPECT_EQ(Files(), 4u);
}

// Names that Linux allows and Windows refuses, or takes for others: the system's reason, and nothing written.
TEST_F(Program, RefusesNamesThatWindowsWouldNotUseAsTheyAre) {
  // What the system itself says of the name.
  const auto reason = [](const wchar_t* name, DWORD creation) {
    const HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << standin::ToUtf8(name);
    const DWORD error = GetLastError();
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                   std::size(text), nullptr);
    const std::string line = standin::ToUtf8(text);
    EXPECT_FALSE(line.empty()) << error;
    return line.substr(0, line.find_first_of("\r\n"));
  };
  WriteWav("in.wav", 48000, 2, white_noise(-30, 2 * 4800));
  WriteWav("out.wav", 48000, 1, {0.5f});
  const std::pair<const wchar_t*, std::string> cases[] = {
      {L"\"a?b.wav\" out.wav", "a?b.wav: cannot open the file: " + reason(L"a?b.wav", OPEN_EXISTING)},
      {L"in.wav \"a?b.wav\"", "a?b.wav: cannot create the file: " + reason(L"a?b.wav", CREATE_NEW)},
      {L"in.wav o.", "o.: Windows takes this name for \"o\", and would write the file under that name"},
      {L"in.wav \"o \"", "o : Windows takes this name for \"o\", and would write the file under that name"},
      {L"in.wav AUX.wav", "AUX.wav: Windows takes this name for the device AUX, not for a file"},
      {L"AUX.wav out.wav", "AUX.wav: Windows takes this name for the device AUX, not for a file"},
  };
  for (const auto& [arguments, message] : cases) ExpectRefused(arguments, message, 2);
}

// A device or a folder is refused for what it is, input or output, and nothing is written; a name that the
// folder takes is written as it is, though the unfinished one beside it would be too long with its ending.
TEST_F(Program, RefusesDevicesAndFoldersAndWritesTheLongestNames) {
  // The device that Windows itself takes a name for: its full name is \\.\DEVICE.
  const auto device = [](const wchar_t* name) {
    wchar_t full[64] = L"";
    GetFullPathNameW(name, std::size(full), full, nullptr);
    const std::wstring_view taken = full;
    EXPECT_TRUE(taken.starts_with(L"\\\\.\\")) << standin::ToUtf8(full);
    return standin::ToUtf8(full).substr(4);
  };
  WriteWav("in.wav", 48000, 2, white_noise(-30, 2 * 4800));
  WriteWav("out.wav", 48000, 1, {0.5f});
  fs::create_directory("folder");
  std::ofstream("folder/kept.wav") << "kept";
  const std::pair<std::wstring, std::string> refused[] = {
      {L"in.wav AUX", "AUX: Windows takes this name for the device " + device(L"AUX") + ", not for a file"},
      {L"in.wav COM1",
       "COM1: Windows takes this name for the device " + device(L"COM1") + ", not for a file"},
      {L"in.wav NUL", "NUL: Windows takes this name for the device " + device(L"NUL") + ", not for a file"},
      {L"in.wav CON", "CON: Windows takes this name for the device " + device(L"CON") + ", not for a file"},
      {L"in.wav \\\\.\\AUX",
       "\\\\.\\AUX: Windows takes this name for the device " + device(L"\\\\.\\AUX") + ", not for a file"},
      {L"CON out.wav", "CON: Windows takes this name for the device " + device(L"CON") + ", not for a file"},
      {L"folder out.wav", "folder: it is a folder, not a file"},
      {L"in.wav folder", "folder: it is a folder, not a file"},
      {L"in.wav folder/", "folder/: it is a folder, not a file"},
      {L"in.wav .", ".: it is a folder, not a file"},
  };
  for (const auto& [arguments, message] : refused) {
    ExpectRefused(arguments, message, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator("folder"), {}), 1) << message;
    EXPECT_EQ(Bytes("folder/kept.wav"), "kept") << message;
  }

  ASSERT_EQ(Run(L"in.wav plain.wav").exitCode, 0);
  for (const size_t length : {250, 255}) {
    const std::wstring name = std::wstring(length - 4, L'a') + L".wav";
    const Outcome outcome = Run(L"in.wav " + name);
    EXPECT_EQ(outcome.exitCode, 0) << length << ": " << outcome.text;
    EXPECT_TRUE(Bytes(name) == Bytes("plain.wav")) << length;
    EXPECT_EQ(Files(), 5u) << length;
    fs::remove(name);
  }
}

TEST_F(Program, FailsWithOneMessageAndLeavesTheOutputAlone) {
  const ExclusiveSharing sharing;
  const Signal noise = white_noise(-30, 6000);
  WriteWav("good.wav", 48000, 2, noise);
  WriteWav("slow.wav", 22050, 2, noise);
  WriteWav("three.wav", 48000, 3, noise);
  WriteWav("cut.wav", 48000, 2, noise);
  fs::resize_file("cut.wav", 1000);
  WriteOtherWav("bytes.wav", 1, 8, "data" + LittleEndian(4, 4) + "\x80\x80\x80\x80");
  WriteOtherWav("doubles.wav", 3, 64, "data" + LittleEndian(16, 4) + std::string(16, '\0'));
  WriteWav("out.wav", 48000, 1, {0.5f});
  const std::string notRead = ", which is not read (16-, 24- and 32-bit PCM and 32-bit float are)\n";
  const std::string slow =
      "error: slow.wav: a rate of 22050 Hz is not supported (32000, 44100 and 48000 Hz are, and 2 or 4 times "
      "the last two)\n";
  const std::pair<const wchar_t*, std::string> cases[] = {
      {L"/missing.wav out.wav", "/missing.wav: cannot open"},
      {L"cut.wav out.wav", "cut short"},
      {L"bytes.wav out.wav", "error: bytes.wav: the samples are 8-bit PCM" + notRead},
      {L"doubles.wav out.wav", "error: doubles.wav: the samples are 64-bit float" + notRead},
      {L"slow.wav out.wav", slow},
      // Where the object is first locked to tell the latency without audio sharing.
      {L"slow.wav out.wav --set audio-sharing-enable=1", slow},
      {L"three.wav out.wav", "error: three.wav: 3 input channels are not supported (1, 2, 4, 6 and 8 are)\n"},
      {L"good.wav out.wav --set loudness=1", "no setting is named \"loudness\""},
      {L"good.wav out.wav --set system-gain=-6dB", "is not NAME=INTEGER"},
      {L"good.wav out.wav --set output-mode=15", "mivo_vr_prepare failed"},
      // By pid, as the check refuses the name beyond what fits.
      {L"good.wav out.wav --set 63=100000", "the object reports: "},
      // A failure of the engine, with audio sharing's notes all around it.
      {L"good.wav out.wav --set audio-sharing-enable=1 --set output-mode=15,4,0", "mivo_vr_prepare failed"},
      {L"good.wav", "OUT is required"},
  };
  for (const auto& [arguments, message] : cases) {
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.exitCode, 1) << message;
    EXPECT_NE(outcome.text.find(message), std::string::npos) << outcome.text;
    EXPECT_EQ(std::ranges::count(outcome.text, '\n'), 1) << outcome.text;
    EXPECT_EQ(ReadWav("out.wav"), Signal{0.5f});
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 7);
}

// A setting given by name that the object would clamp, change or drop is refused before anything renders,
// with what it takes; each row breaks one rule, by one step where it is a limit. The same keys at their
// limits and well-formed records pass, and so does a pid given by number, as a registry would hand it over.
TEST_F(Program, RefusesSettingsThatTheObjectWouldNotTakeAsGiven) {
  WriteWav("in.wav", 48000, 2, white_noise(-30, 2 * 2400));
  WriteWav("out.wav", 48000, 1, {0.5f});
  const std::string eq = "graphic-equalizer-bands=";
  const std::pair<std::string, const char*> refused[] = {
      {"system-gain=481", "takes -2080..480, 1/16 dB"},
      {"system-gain=-2081", "takes -2080..480, 1/16 dB"},
      {"audio-sharing-latency=801", "takes 0..800, ms"},
      {"max-objects=-1", "takes 0.."},
      {"volume-leveler-enable=1,1", "it takes one value"},
      {"output-mode=16", "MODE (0..15)"},
      {eq + "21", "the band count 21 lies outside 1..20"},
      {eq + "2", "the frequencies are missing"},
      {eq + "2,2,100", "the frequencies are cut off: 2 counted, 1 given"},
      {eq + "2,2,100,8000,1,96", "the gains array holds 1 value where the record has 2 bands"},
      {eq + "2,3,100,1000,8000,2,96,-48",
       "the frequencies array holds 3 values where the record has 2 bands"},
      {eq + "2,2,100,8000,2,96,-48,5", "1 word too many after the gains"},
      {eq + "2,2,8000,100,2,96,-48", "the frequencies must rise"},
      {eq + "2,2,19,8000,2,96,-48", "the frequencies hold 19, outside 20..20000"},
      {eq + "2,2,100,8000,2,577,-48", "the gains hold 577, outside -576..576"},
      {"regulator-tuning=1,1,100,1,-10,1,-5,1,2", "the isolated bands hold 2, outside 0..1"},
      {"audio-optimizer-bands=1,1,100,1,6,0,0,0,0,0,0", "the gains are missing"},
      {"output-mode=3,6", "the mix matrix's count is missing"},
      {"output-mode=3,2,11,16384,0,16384,0,16384,0,0,16384,0,16384,0",
       "holds 11 gains where mode 3 into 2 "
       "outputs reads 12"},
      {"output-mode=1,2,4,16385,0,0,16384", "the matrix hold 16385, outside 0..16384"},
      {"output-mode=3,6,0,0", "1 word too many after the mix matrix"},
      {"output-mode=3,11,0", "the outputs hold 11, outside 1..10"},
      {"speaker-interval=3,100,100,100", "the array holds 3 values where it takes 1..2"},
      {"advanced-speaker-virtualizer-rendering-config=8,103,32568,6698,5090,1,1,1,4",
       "the modes hold 4, "
       "outside 0..3"},
  };
  for (const auto& [setting, reason] : refused) {
    const Outcome outcome = Run(L"in.wav out.wav --set " + std::wstring(setting.begin(), setting.end()));
    const std::string name = setting.substr(0, setting.find('='));
    EXPECT_EQ(outcome.exitCode, 1) << setting;
    EXPECT_NE(outcome.text.find("--set " + setting + " is refused: "), std::string::npos) << outcome.text;
    EXPECT_NE(outcome.text.find(reason), std::string::npos) << outcome.text;
    EXPECT_NE(outcome.text.find(name + " takes "), std::string::npos) << outcome.text;
    EXPECT_EQ(std::ranges::count(outcome.text, '\n'), 1) << outcome.text;
    EXPECT_EQ(ReadWav("out.wav"), Signal{0.5f}) << setting;
  }

  // A mode that the endpoint's channels do not suit gives way to the plain one, as --help says.
  const wchar_t* const accepted[] = {
      L"--set system-gain=-2080 --set system-gain=480 --set audio-sharing-latency=800 --set max-objects=0",
      // Concatenated in parentheses, which say that no comma is missing.
      (L"--set volume-leveler-enable=0 --set volume-leveler-enable=1 --set output-mode=0 "
       L"--set extended-bed-enable=1 --set output-mode=15"),
      L"--set graphic-equalizer-bands=2,2,20,20000,2,576,-576 --set graphic-equalizer-bands=1,1,100,1,-48",
      L"--set regulator-tuning=2,2,100,8000,2,-2080,0,2,-10,0,2,0,1",
      L"--set audio-optimizer-bands=1,1,100,1,6,0,0,0,0,0,0,1,-480",
      L"--set output-mode=3,6,0 --set output-mode=1,2,4,16384,0,0,16384 --set output-mode=3,2,0",
      (L"--set speaker-interval=2,50,1000 "
       L"--set advanced-speaker-virtualizer-rendering-config=8,256,820,32767,820,0,0,3,3"),
      L"--set 0=-99999 --set 40=3,6 --set 21=2,2,8000,100,2,96,-48,5",
  };
  for (const wchar_t* settings : accepted) {
    const Outcome outcome = Run(std::wstring(L"in.wav out.wav ") + settings);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.text;
    EXPECT_EQ(ReadWav("out.wav").size(), 2u * 2400) << settings;
    WriteWav("out.wav", 48000, 1, {0.5f});
  }
}

// Nothing reads the shared channels, so the block fills again and again, and the object clears it each time
// and goes on. The file holds the endpoint's channels as the endpoint plays them: as late as the sharing
// latency asks, and longer than the input by that latency, so that the last input frame's output is in it.
// They are set against the same engine output on an endpoint of all six channels, which shares none.
TEST_F(Program, RendersAudioSharingWithNoPeerDelayedByItsLatency) {
  const ExclusiveSharing sharing;
  constexpr size_t kFrames = 24000, kAll = 6, kMain = 2;
  const std::string kBlockIsFull = "Shared memory buffer full, clear all data in shared memory and retry";
  WriteWav("in.wav", 48000, kAll, white_noise(-30, kAll * kFrames));
  const Outcome plain = Run(L"in.wav plain.wav --channels 6 --set output-mode=3,6,0");
  ASSERT_EQ(plain.exitCode, 0) << plain.text;
  const Signal all = ReadWav("plain.wav");
  ASSERT_EQ(all.size(), kAll * kFrames);

  const auto count = [&](const std::string& text) {
    size_t found = 0;
    for (size_t at = text.find(kBlockIsFull); at != std::string::npos; at = text.find(kBlockIsFull, at + 1))
      ++found;
    return found;
  };
  const float audible = amplitude_from_db(-60);
  const auto onset = [&](const Signal& signal, size_t channels) {
    const auto loud = std::ranges::find_if(signal, [&](float sample) { return std::abs(sample) > audible; });
    return static_cast<size_t>(loud - signal.begin()) / channels;
  };
  const auto latency = [](const std::string& text) {
    const size_t at = text.find("latency ");
    return at == std::string::npos ? 0 : std::stoul(text.substr(at + 8));
  };

  // In milliseconds, and in frames at 48 kHz: a short delay, and the longest that the object takes.
  const std::pair<const wchar_t*, size_t> delays[] = {{L"100", 4800}, {L"800", 38400}};
  for (const auto& [milliseconds, kDelay] : delays) {
    SCOPED_TRACE(kDelay);
    const std::wstring shares =
        L" --set output-mode=3,6,0 --set audio-sharing-enable=1 --set audio-sharing-latency=" +
        std::wstring(milliseconds);
    const Outcome shared = Run(L"in.wav shared.wav" + shares);
    const Outcome logged = Run(L"in.wav logged.wav --log" + shares);
    ASSERT_EQ(shared.exitCode, 0) << shared.text;
    ASSERT_EQ(logged.exitCode, 0) << logged.text;

    // Once as a note, and every time in the log.
    EXPECT_EQ(count(shared.text), 1u) << shared.text;
    EXPECT_NE(shared.text.find("note: "), std::string::npos) << shared.text;
    EXPECT_GT(count(logged.text), 1u);
    const Signal output = ReadWav("shared.wav");
    EXPECT_TRUE(ReadWav("logged.wav") == output);

    // The delay from where each output first sounds, and from the latencies that the object tells. Ahead of
    // the delayed audio comes what the engine gives before it, which a rendering that shares nothing drops
    // with its latency: far below that.
    const size_t frames = kFrames + kDelay;
    ASSERT_EQ(output.size(), kMain * frames);
    const size_t delay = onset(output, kMain) - onset(all, kAll);
    EXPECT_EQ(delay, kDelay);
    EXPECT_EQ(latency(shared.text) - latency(plain.text), kDelay) << shared.text << plain.text;

    const double leadIn = peak(Samples(output).first(kMain * kDelay));
    size_t loud = 0, unlike = 0;
    for (size_t frame = kDelay; frame < frames; ++frame) {
      for (size_t c = 0; c < kMain; ++c) {
        const float expected = all[(frame - kDelay) * kAll + c];
        loud += std::abs(expected) > audible;
        unlike += output[frame * kMain + c] != expected;
      }
    }
    // The output of the last input frame, sounding, as the file's last.
    const Samples last = Samples(output).last(kMain),
                  lastPlain = Samples(all).subspan(kAll * (kFrames - 1), kMain);
    std::printf(
        "%zu frames in, %zu out, %zu late, the lead-in at %.1f dB; of %zu samples after it %zu loud, %zu "
        "unlike; the last frame %g, %g where the plain one has %g, %g; %zu notes\n",
        kFrames, output.size() / kMain, delay, db_from_amplitude(leadIn), kMain * kFrames, loud, unlike,
        last[0], last[1], lastPlain[0], lastPlain[1], count(logged.text));
    EXPECT_LT(leadIn, audible);
    EXPECT_EQ(unlike, 0u);
    EXPECT_GT(loud, kMain * kFrames * 9 / 10);
    EXPECT_TRUE(std::ranges::equal(last, lastPlain));
    EXPECT_GT(peak(last), audible);
  }
}

TEST_F(Program, RendersAnAudibleDemonstrationWithoutArguments) {
  const Outcome outcome = Run(L"");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.text;
  EXPECT_NE(outcome.text.find("demo-headphones.wav"), std::string::npos);
  const Signal output = ReadWav("demo-headphones.wav");
  EXPECT_EQ(3 * output.size(), ReadWav("demo-5.1.wav").size());
  EXPECT_GT(rms_db(output), -35);
  EXPECT_LE(peak(output), 1);
}

// A mode that the endpoint's channels do not suit renders as the plain one that does, byte for byte, and one
// note says which, as the object's own log does. A mode that renders as asked, or as --help says for modes
// 10, 11 and 15, which a built-in matrix folds, has no note.
TEST_F(Program, TellsInANoteWhichModeRendersInPlaceOfOneThatGivesWay) {
  WriteWav("in.wav", 48000, 6, white_noise(-30, 6 * 4800));
  const Outcome plain = Run(L"in.wav plain.wav --set output-mode=1");
  ASSERT_EQ(plain.exitCode, 0) << plain.text;
  // Mode 3 in the engine's order: each of the six channels to an output of its own.
  std::wstring record = L"3,6,36";
  for (int gain = 0; gain < 36; ++gain) record += gain % 7 ? L",0" : L",16384";
  const std::string kInPlace = ", and the endpoint has 2: mode 1 (stereo) is rendered in its place\n";
  const struct {
    std::wstring mode;
    std::string note;  // empty for none
    const char* used;  // what the object logs that it uses; null where it logs no change
  } cases[] = {
      {L"3", "note: output mode 3 renders 6 channels" + kInPlace, "processing_mode=1,"},
      {record, "note: output mode 3 is given for 6 outputs" + kInPlace, "processing_mode=1,"},
      {L"8", "", nullptr},
      {L"10", "", "processing_mode=10,"},
  };
  for (const auto& [mode, note, used] : cases) {
    SCOPED_TRACE(standin::ToUtf8(mode));
    const Outcome outcome = Run(L"in.wav out.wav --set output-mode=" + mode);
    const Outcome logged = Run(L"in.wav logged.wav --log --set output-mode=" + mode);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.text;
    ASSERT_EQ(logged.exitCode, 0) << logged.text;
    const size_t notes = outcome.text.find("note: ") == std::string::npos ? 0 : 1;
    EXPECT_EQ(std::ranges::count(outcome.text, '\n'), 1 + notes) << outcome.text;
    EXPECT_EQ(logged.text.find("note: "), std::string::npos) << logged.text;
    if (used) {
      EXPECT_NE(logged.text.find("In use: num_output_channels=2, " + std::string(used)), std::string::npos);
    } else {
      EXPECT_EQ(logged.text.find("In use: "), std::string::npos);
    }
    EXPECT_TRUE(Bytes("logged.wav") == Bytes("out.wav"));
    if (note.empty()) {
      EXPECT_EQ(notes, 0u) << outcome.text;
      EXPECT_FALSE(Bytes("out.wav") == Bytes("plain.wav"));
      continue;
    }
    EXPECT_TRUE(outcome.text.starts_with(note)) << outcome.text;
    EXPECT_TRUE(Bytes("out.wav") == Bytes("plain.wav"));
  }

  // No mode given: the default gives way to the endpoint's plain one, as the user asked for nothing else.
  const Outcome unasked = Run(L"in.wav six.wav --channels 6");
  const Outcome unaskedLog = Run(L"in.wav six.wav --channels 6 --log");
  ASSERT_EQ(unasked.exitCode, 0) << unasked.text;
  EXPECT_EQ(std::ranges::count(unasked.text, '\n'), 1) << unasked.text;
  EXPECT_NE(unaskedLog.text.find("In use: num_output_channels=6, processing_mode=3,"), std::string::npos);
}

// The most objects that --help gives fit the dearest configuration: the highest rate, eight channels into
// eight, the harmonic bass generator, the extended bed and the headphone tuning. One more is refused by name,
// and by pid the object itself fails, which would leave the stream untouched.
TEST_F(Program, RendersTheMostObjectsThatItTakesInTheDearestConfiguration) {
  const int32_t most = standin::FindSetting("max-objects")->range.highest;
  WriteWav("in.wav", 192000, 8, white_noise(-30, 8 * 1920));
  WriteWav("out.wav", 48000, 1, {0.5f});
  const std::wstring dearest =
      L"in.wav out.wav --channels 8 --endpoint headphones --set harmonic-bass-enable=1 "
      L"--set extended-bed-enable=1 --set ";
  const Outcome fits = Run(dearest + L"max-objects=" + std::to_wstring(most));
  ASSERT_EQ(fits.exitCode, 0) << fits.text;
  EXPECT_EQ(ReadWav("out.wav").size(), 8u * 1920);
  WriteWav("out.wav", 48000, 1, {0.5f});

  const std::string beyond = std::to_string(most + 1);
  const Outcome named = Run(dearest + L"max-objects=" + std::to_wstring(most + 1));
  const Outcome byPid = Run(dearest + L"63=" + std::to_wstring(most + 1));
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_EQ(named.text, "error: --set max-objects=" + beyond + " is refused: max-objects takes 0.." +
                            std::to_string(most) + ", objects that the engine has room for\n");
  EXPECT_EQ(byPid.exitCode, 1);
  EXPECT_TRUE(byPid.text.starts_with("error: the object reports: Allocate memory (")) << byPid.text;
  EXPECT_EQ(ReadWav("out.wav"), Signal{0.5f});
  EXPECT_EQ(Files(), 2u);
}

// Of a rendering too short to show at one decimal, the object still processed a period and the latency: the
// figure is of that, not 0. How fast it is depends on the machine (an emulated one is slower than real time),
// so only that there is a figure is judged here.
TEST_F(Program, TellsTheSpeedOfAShortRendering) {
  for (const size_t frames : {1, 100}) {
    WriteWav("in.wav", 48000, 2, white_noise(-30, 2 * frames));
    const Outcome outcome = Run(L"in.wav out.wav");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.text;
    const size_t end = outcome.text.find(" times real time\n");
    ASSERT_NE(end, std::string::npos) << outcome.text;
    const double times = std::stod(outcome.text.substr(outcome.text.rfind("; ", end) + 2));
    std::printf("%zu frames: %s", frames, outcome.text.c_str());
    EXPECT_GT(times, 0) << outcome.text;
    EXPECT_EQ(ReadWav("out.wav").size(), 2 * frames);
  }
}

}  // namespace
}  // namespace test
