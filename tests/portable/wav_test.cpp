#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "standin/wav/wav_reader.h"
#include "standin/wav/wav_writer.h"

namespace {

using namespace std::string_literals;
using Samples = std::vector<float>;

std::string LittleEndian(uint32_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>(value >> 8 * i);
  return text;
}

std::string Chunk(const std::string& id, const std::string& content) {
  return id + LittleEndian(content.size(), 4) + content + std::string(content.size() % 2, '\0');
}

std::string Format(uint32_t tag, uint32_t bits, bool extensible = false, uint32_t channels = 2,
                   uint32_t mask = 3) {
  const uint32_t frameBytes = channels * bits / 8;
  std::string fields = LittleEndian(extensible ? 0xFFFE : tag, 2) + LittleEndian(channels, 2) +
                       LittleEndian(44100, 4) + LittleEndian(44100 * frameBytes, 4) +
                       LittleEndian(frameBytes, 2) + LittleEndian(bits, 2);
  if (extensible) {
    fields += LittleEndian(22, 2) + LittleEndian(bits, 2) + LittleEndian(mask, 4) + LittleEndian(tag, 4) +
              "\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71"s;
  }
  return Chunk("fmt ", fields);
}

std::string Riff(const std::string& chunks) { return Chunk("RIFF", "WAVE" + chunks); }

class Wav : public testing::Test {
 protected:
  ~Wav() override { std::filesystem::remove(path); }

  // All samples, and one frame beyond the end.
  Samples Read() {
    standin::WavReader reader(path);
    Samples samples((reader.Frames() + 1) * reader.Channels(), 9);
    reader.Read(std::span(samples).first(reader.Channels()));
    reader.Read(std::span(samples).subspan(reader.Channels()));
    return samples;
  }
  Samples Read(const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return Read();
  }

  const std::filesystem::path path = testing::TempDir() + "wav-test-" + std::to_string(getpid());
};

TEST_F(Wav, ReadsEveryEncodingPastChunksItDoesNotKnow) {
  const struct {
    uint32_t tag, bits, half, minusOne;
  } encodings[] = {{1, 16, 0x4000, 0x8000},
                   {1, 24, 0x400000, 0x800000},
                   {1, 32, 0x40000000, 0x80000000},
                   {3, 32, 0x3F000000, 0xBF800000}};
  for (const auto& [tag, bits, half, minusOne] : encodings) {
    const std::string frame = LittleEndian(half, bits / 8) + LittleEndian(minusOne, bits / 8);
    for (const bool extensible : {false, true}) {
      const std::string head = Chunk("LIST", "odd") + Format(tag, bits, extensible);
      const Samples expected = {0.5f, -1, 0.5f, -1, 0, 0};
      EXPECT_EQ(Read(Riff(head + Chunk("data", frame + frame) + Chunk("id3 ", "tail"))), expected) << bits;
      EXPECT_EQ(Read(Riff(head + "data\xFF\xFF\xFF\xFF" + frame + frame)), expected) << "from a pipe";
      // A pipe's part of a frame, and a chunk behind its samples, are no samples either.
      EXPECT_EQ(Read(Riff(head + "data\xFF\xFF\xFF\xFF" + frame + frame + "\x01")), expected) << "cut";
      EXPECT_EQ(Read(Riff(head + "data\xFF\xFF\xFF\xFF" + frame + frame + Chunk("LIST", "INFO"))), expected)
          << "listed";
    }
  }
}

// A recorder that was stopped before it wrote the size leaves 0, and perhaps part of a frame after the last;
// often the RIFF size as 0, 0xFFFFFFFF, that of the headers alone or beyond the file. A RIFF size past the
// data's header and within the file ends the samples, and so does a run of chunks behind them that meets that
// end to the byte. No chunk is read as samples: a data size of 0 right before a LIST is an empty data chunk.
// Chunks of bytes that are NaN as floats, behind 32-bit float, give no such value; behind 24-bit mono, whose
// frame is odd, a chunk starts after a pad byte.
TEST_F(Wav, ReadsADataSizeOf0AsTheWholeFramesUpToTheEndOrToTheChunksBehindThem) {
  const std::string frame = LittleEndian(0x4000, 2) + LittleEndian(0xC000, 2);
  const std::string list = Chunk("LIST", "INFOICMT" + LittleEndian(22, 4) + "recorded on the stage"s + '\0');
  // Sample bytes beyond the RIFF chunk's end, which a chunk's size cannot be taken to reach.
  const std::string beyond = LittleEndian(0x2000, 2) + LittleEndian(0x2000, 2);
  const std::string nan(6, '\xFF'), floats = LittleEndian(0x3F000000, 4) + LittleEndian(0xBF800000, 4);
  const std::string behindList = "the \"LIST\" chunk behind them";
  // Longer than what the reader takes at once: 20000 frames, and runs of chunks of all sizes. A run of empty
  // chunks that a byte pair breaks at its end is samples, 0x2020 in the first frame of each two.
  std::string frames, empties;
  Samples many, broken;
  for (int i = 0; i < 20000; ++i) {
    frames += frame;
    empties += "    " + LittleEndian(0, 4);
    many.insert(many.end(), {0.5f, -0.5f});
    broken.insert(broken.end(), {0x2020 / 32768.0f, 0x2020 / 32768.0f, 0, 0});
  }
  many.insert(many.end(), {0, 0});
  broken.insert(broken.end(), {0, 0});
  enum RiffSize { kRight, kZero, kPipe, kBeyondTheFile, kHeadersOnly, kTwoFrames };
  const struct {
    RiffSize riff;
    std::string behind;
    Samples expected;
    const char* end;  // where the reader says the samples end, if it says so
    std::string format = Format(1, 16);
  } cases[] = {
      {kRight, frame + frame, {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, "the end"},
      {kRight, frame + frame + "\x01", {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, "the end"},
      {kRight, "", {0, 0}, nullptr},
      {kRight, "\x01", {0, 0}, nullptr},
      {kRight, list, {0, 0}, nullptr},
      {kRight, Chunk("JUNK", "") + list, {0, 0}, nullptr},
      {kRight, frame + list, {0.5f, -0.5f, 0, 0}, behindList.c_str()},
      {kRight,
       frame + frame + list + Chunk("id3 ", "odd"),
       {0.5f, -0.5f, 0.5f, -0.5f, 0, 0},
       behindList.c_str()},
      {kZero, frame + frame + "\x01", {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, "the end"},
      {kZero, list, {0, 0}, nullptr},
      {kZero, frame + list, {0.5f, -0.5f, 0, 0}, behindList.c_str()},
      {kPipe, frame + frame, {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, "the end"},
      {kBeyondTheFile, frame + frame, {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, "the end"},
      {kHeadersOnly, frame + frame + beyond, {0.5f, -0.5f, 0.5f, -0.5f, 0.25f, 0.25f, 0, 0}, "the end"},
      {kHeadersOnly, frame + list, {0.5f, -0.5f, 0, 0}, behindList.c_str()},
      {kTwoFrames, frame + frame + beyond, {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, "the end of the RIFF chunk"},
      {kTwoFrames, frame + frame + list, {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, "the end of the RIFF chunk"},
      {kRight, Chunk("LIST", nan), {0, 0}, nullptr, Format(3, 32)},
      {kZero, Chunk("LIST", nan), {0, 0}, nullptr, Format(3, 32)},
      {kRight, floats + Chunk("LIST", nan), {0.5f, -1, 0, 0}, behindList.c_str(), Format(3, 32)},
      {kZero,
       floats + Chunk("LIST", nan) + Chunk("id3 ", nan + nan),
       {0.5f, -1, 0, 0},
       behindList.c_str(),
       Format(3, 32)},
      {kZero,
       LittleEndian(0x400000, 3) + '\0' + Chunk("LIST", nan),
       {0.5f, 0},
       behindList.c_str(),
       Format(1, 24, false, 1)},
      {kZero, frames + Chunk("LIST", std::string(70000, 'x')), many, behindList.c_str()},
      {kRight, frames + Chunk("JUNK", std::string(70001, 'x')) + list, many,
       "the \"JUNK\" chunk behind them"},
      {kZero, empties, {0, 0}, nullptr},
      {kZero, empties + "\x01\x02", broken, "the end"},
  };
  for (const auto& [riff, behind, expected, end, format] : cases) {
    const std::string content = "WAVE" + format + "data" + LittleEndian(0, 4) + behind;
    const std::string file = Riff(content.substr(4));
    const size_t headers = content.size() - behind.size();
    const uint32_t sizes[] = {static_cast<uint32_t>(content.size()),
                              0,
                              0xFFFFFFFF,
                              static_cast<uint32_t>(file.size()),
                              static_cast<uint32_t>(headers),
                              static_cast<uint32_t>(headers + 2 * frame.size())};
    SCOPED_TRACE(testing::Message() << "RIFF size " << sizes[riff] << ", " << behind.size()
                                    << " bytes behind");
    const Samples samples = Read(file.substr(0, 4) + LittleEndian(sizes[riff], 4) + file.substr(8));
    EXPECT_EQ(samples, expected);
    EXPECT_TRUE(std::ranges::all_of(samples, [](float sample) { return std::isfinite(sample); }));
    const standin::WavReader reader(path);
    EXPECT_EQ(reader.SizeWasMissing(), end != nullptr);
    if (end) {
      EXPECT_EQ(reader.SamplesEnd(), end);
    }
  }
}

TEST_F(Wav, RefusesWhatIsCutOrMalformed) {
  const std::string data = Chunk("data", std::string(16, 'x'));
  const std::string good = Riff(Format(1, 16, true) + data);
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_THROW(Read(good.substr(0, length)), std::runtime_error) << length;
  }
  // What the samples are, where the reader does not read them, from the tag or the subformat.
  const std::string notRead = ", which is not read (16-, 24- and 32-bit PCM and 32-bit float are)";
  std::string ambisonic = Format(1, 16, true);
  ambisonic.replace(ambisonic.size() - 16, 16, "\x01\0\0\0\x21\x07\xD3\x11\x86\x44\xC8\xC1\xCA\0\0\0"s);
  const std::string frame = LittleEndian(0x4000, 2) + LittleEndian(0xC000, 2);
  const std::string list = Chunk("LIST", "INFO");
  const std::pair<std::string, std::string> refused[] = {
      {data + Format(1, 16), "the samples come before their format"},
      {Format(1, 8) + data, "the samples are 8-bit PCM" + notRead},
      {Format(1, 8, true) + data, "the samples are 8-bit PCM" + notRead},
      {Format(1, 12) + data, "the samples are 12-bit PCM" + notRead},
      {Format(3, 64) + data, "the samples are 64-bit float" + notRead},
      {Format(3, 16) + data, "the samples are 16-bit float" + notRead},
      {Format(3, 24, true) + data, "the samples are 24-bit float" + notRead},
      {Format(6, 8) + data, "the samples are A-law" + notRead},
      {Format(7, 8) + data, "the samples are mu-law" + notRead},
      {Format(7, 8, true) + data, "the samples are mu-law" + notRead},
      {Format(2, 4) + data, "the samples are ADPCM" + notRead},
      {Format(0x11, 4) + data, "the samples are IMA ADPCM" + notRead},
      {Format(0x1234, 16) + data, "the samples are of format tag 0x1234" + notRead},
      {ambisonic + data, "the samples are of subformat {00000001-0721-11D3-8644-C8C1CA000000}" + notRead},
      {Format(1, 0) + data, "the format is malformed"},
      {Format(1, 16, false, 0) + data, "the format is malformed"},
      {Chunk("fmt ", Format(1, 16, true).substr(8, 18)) + data,
       "the format is malformed"},  // extensible, 18 bytes
      {Chunk("fmt ", "short") + data, "the format is malformed"},
      {Format(1, 24) + data, "the file is cut short"},
      {"JUNK\xFF\xFF\xFF\xFF" + data, "the file is cut short"},
      // A chunk behind samples of no size, 2 bytes into the second frame, at byte 12 + 24 + 8 + 6.
      {Format(1, 16) + "data" + LittleEndian(0, 4) + frame + "\x01\x02" + list,
       "the data chunk gives no size, and the \"LIST\" chunk behind its samples starts within a frame, "
       "at byte 50: where they end cannot be told"},
  };
  for (const auto& [chunks, reason] : refused) {
    try {
      Read(Riff(chunks));
      ADD_FAILURE() << reason << ": was read";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), path.string() + ": " + reason);
    }
  }
  // The 64-bit forms, which are said to be so.
  for (const std::string form : {"RF64", "BW64"}) {
    std::string file = good;
    file.replace(0, 4, form);
    try {
      Read(file);
      ADD_FAILURE() << form << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("the file is " + form + ", which is not read"),
                std::string::npos)
          << error.what();
    }
  }
}

TEST_F(Wav, NamesTheSpeakersOfAnExtensibleFileAndThoseThatWindowsAssumesOtherwise) {
  const struct {
    bool extensible;
    uint32_t channels, mask, expected;
  } cases[] = {{true, 6, 0x60F, 0x60F}, {true, 2, 0, 0x3},  {true, 8, 0, 0x63F}, {false, 6, 3, 0x3F},
               {false, 8, 3, 0x63F},    {false, 1, 3, 0x4}, {false, 3, 3, 0},    {true, 3, 0, 0}};
  for (const auto& [extensible, channels, mask, expected] : cases) {
    std::ofstream(path, std::ios::binary)
        << Riff(Format(1, 16, extensible, channels, mask) + Chunk("data", std::string(48, 'x')));
    EXPECT_EQ(standin::WavReader(path).ChannelMask(), expected) << channels << (extensible ? " named" : "");
  }
  standin::WavWriter writer(path, 48000, 8, 0);
  writer.Commit();
  EXPECT_EQ(standin::WavReader(path).ChannelMask(), 0x63Fu);
}

TEST_F(Wav, TheWriterReplacesAFileOnlyWhenItCommits) {
  Samples samples = {0.25f, -2, 1e-9f, 0, 1, -1};
  {
    standin::WavWriter writer(path, 96000, 6, 1);
    writer.Write(samples);
    writer.Commit();
  }
  standin::WavWriter(path, 48000, 2, 3).Write(samples);
  EXPECT_THROW(standin::WavWriter(path, 48000, 8, 1u << 27), std::runtime_error);
  samples.resize(12);
  EXPECT_EQ(Read(), samples);
  EXPECT_EQ(standin::WavReader(path).Rate(), 96000u);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".unfinished"));
}

// The file beside the output may be one that the user has, even the input: it is never written.
TEST_F(Wav, TheWriterWritesBesideTheOutputOnlyIntoAFileOfItsOwn) {
  const std::string taken = path.string() + ".unfinished", alsoTaken = path.string() + ".2.unfinished";
  std::ofstream(taken, std::ios::binary) << "mine";
  std::ofstream(alsoTaken, std::ios::binary) << "mine too";
  const Samples samples = {0.25f, -0.5f};
  {
    standin::WavWriter writer(path, 48000, 2, 1);
    writer.Write(samples);
    EXPECT_FALSE(std::filesystem::exists(path));
    writer.Commit();
  }
  Samples expected = samples;
  expected.resize(4);
  EXPECT_EQ(Read(), expected);
  for (const auto& [name, content] : {std::pair{taken, "mine"}, {alsoTaken, "mine too"}}) {
    std::ifstream file(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), content) << name;
    std::filesystem::remove(name);
  }
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".3.unfinished"));
}

// A name that the folder only just takes: the unfinished file beside it takes as much of it as fits with its
// ending, in whole characters of UTF-8, and the file is written under the name given. A byte more is refused,
// with the reason, and nothing is written.
TEST_F(Wav, TheWriterWritesTheLongestNamesThatTheFolderTakes) {
  const std::filesystem::path folder = path.string() + "-names";
  std::filesystem::create_directory(folder);
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      found.push_back(entry.path().filename());
    return found;
  };
  std::string acutes;
  for (int i = 0; i < 122; ++i) acutes += "\xC3\xA9";
  // The last: cut byte by byte, the unfinished name would end in half an e acute.
  for (const std::string& name :
       {std::string(246, 'a') + ".wav", std::string(255, 'b'), "c" + acutes + ".wav"}) {
    const std::filesystem::path named = folder / name;
    {
      standin::WavWriter writer(named, 48000, 2, 1);
      writer.Write(std::vector{0.25f, -0.5f});
      const std::vector<std::string> beside = names();
      ASSERT_EQ(beside.size(), 1u) << name;
      const std::string_view ending = ".unfinished";
      ASSERT_TRUE(beside[0].ends_with(ending)) << beside[0];
      EXPECT_LE(beside[0].size(), 255u);
      const std::string stem = beside[0].substr(0, beside[0].size() - ending.size());
      EXPECT_TRUE(name.starts_with(stem)) << beside[0];
      EXPECT_NE(static_cast<unsigned char>(name[stem.size()]) & 0xC0, 0x80)
          << "a character cut: " << beside[0];
      writer.Commit();
    }
    EXPECT_EQ(names(), std::vector{name});
    EXPECT_EQ(standin::WavReader(named).Frames(), 1u);
    std::filesystem::remove(named);
  }
  const std::filesystem::path tooLong = folder / (std::string(252, 'd') + ".wav");
  try {
    standin::WavWriter(tooLong, 48000, 2, 1);
    ADD_FAILURE() << "a name of 256 bytes was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(),
              tooLong.string() + ": the name is 256 bytes long, and a folder takes 255 at most");
  }
  EXPECT_TRUE(names().empty());
  std::filesystem::remove(folder);
}

}  // namespace
