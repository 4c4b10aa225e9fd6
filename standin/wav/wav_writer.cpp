#include "standin/wav/wav_writer.h"

#include <limits>

#include "standin/wav/wav_format.h"

namespace standin {
namespace {

using ChunkId = std::array<char, 4>;

struct WavHeader {
  ChunkId riff = {'R', 'I', 'F', 'F'};
  uint32_t riffBytes = 0;
  ChunkId wave = {'W', 'A', 'V', 'E'};
  ChunkId formatId = {'f', 'm', 't', ' '};
  uint32_t formatBytes = sizeof(WavFormat);
  WavFormat format{};
  ChunkId factId = {'f', 'a', 'c', 't'};
  uint32_t factBytes = sizeof(uint32_t);
  uint32_t frames = 0;
  ChunkId dataId = {'d', 'a', 't', 'a'};
  uint32_t dataBytes = 0;
};
static_assert(sizeof(WavHeader) == 80);

WavHeader MakeHeader(uint32_t rate, uint32_t channels, uint32_t frames) {
  const auto frameBytes = static_cast<uint16_t>(channels * sizeof(float));
  WavHeader header;
  // Every program reads the plain form; only the extensible one can name the speakers.
  header.format = {.tag = channels > 2 ? kExtensibleTag : kFloatTag,
                   .channels = static_cast<uint16_t>(channels),
                   .rate = rate,
                   .bytesPerSecond = rate * frameBytes,
                   .frameBytes = frameBytes,
                   .containerBits = 32,
                   .extensionBytes = sizeof(WavFormat) - offsetof(WavFormat, validBits),
                   .validBits = 32,
                   .channelMask = ChannelMask(channels),
                   .subformatTag = kFloatTag,
                   .subformatRest = kSubformatRest};
  header.frames = frames;
  header.dataBytes = frames * frameBytes;
  header.riffBytes = sizeof header - offsetof(WavHeader, wave) + header.dataBytes;
  return header;
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, uint32_t rate, uint32_t channels, uint64_t frames)
    : m_path(path), m_unfinishedPath(std::filesystem::path(path) += ".unfinished") {
  if (sizeof(WavHeader) + frames * channels * sizeof(float) > std::numeric_limits<uint32_t>::max()) {
    throw FileError(path, "the audio would exceed the 4 GB of a WAV file");
  }
  m_file.open(m_unfinishedPath, std::ios::binary);
  if (!m_file) throw FileError(path, "cannot create the file");
  const WavHeader header = MakeHeader(rate, channels, static_cast<uint32_t>(frames));
  m_file.write(reinterpret_cast<const char*>(&header), sizeof header);
}

WavWriter::~WavWriter() {
  m_file.close();
  std::error_code goneAfterCommit;
  std::filesystem::remove(m_unfinishedPath, goneAfterCommit);
}

void WavWriter::Write(std::span<const float> samples) {
  m_file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size_bytes()));
  if (!m_file) throw FileError(m_path, "cannot write the file");
}

void WavWriter::Commit() {
  m_file.close();
  std::error_code error;
  if (m_file) std::filesystem::rename(m_unfinishedPath, m_path, error);
  if (!m_file || error) throw FileError(m_path, "cannot write the file");
}

}  // namespace standin
