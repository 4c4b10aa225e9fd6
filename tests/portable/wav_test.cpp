#include <gtest/gtest.h>

#include <unistd.h>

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
    }
  }
}

// A recorder that was stopped before it wrote the size leaves 0, and perhaps part of a frame after the last.
TEST_F(Wav, ReadsADataSizeOf0AsAllTheWholeFramesToTheEnd) {
  const std::string frame = LittleEndian(0x4000, 2) + LittleEndian(0xC000, 2);
  const struct {
    std::string behind;
    Samples expected;
    bool missing;
  } cases[] = {{frame + frame, {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, true},
               {frame + frame + "\x01", {0.5f, -0.5f, 0.5f, -0.5f, 0, 0}, true},
               {"", {0, 0}, false},
               {"\x01", {0, 0}, false}};
  for (const auto& [behind, expected, missing] : cases) {
    EXPECT_EQ(Read(Riff(Format(1, 16) + "data" + LittleEndian(0, 4) + behind)), expected) << behind.size();
    EXPECT_EQ(standin::WavReader(path).SizeWasMissing(), missing) << behind.size();
  }
}

TEST_F(Wav, RefusesWhatIsCutOrMalformed) {
  const std::string data = Chunk("data", std::string(16, 'x'));
  const std::string good = Riff(Format(1, 16, true) + data);
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_THROW(Read(good.substr(0, length)), std::runtime_error) << length;
  }
  for (const std::string& chunks :
       {data + Format(1, 16), Format(1, 8) + data, Format(3, 64) + data, Format(6, 16) + data,
        Format(1, 16, false, 0) + data, Format(1, 24) + data, Chunk("fmt ", "short") + data,
        "JUNK\xFF\xFF\xFF\xFF" + data}) {
    EXPECT_THROW(Read(Riff(chunks)), std::runtime_error);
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
