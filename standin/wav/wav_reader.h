// Streams the samples of a WAV file as floats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace standin {

// Reads 16-, 24- and 32-bit PCM and 32-bit float, plain or extensible, and says what other samples are. Every
// failure is a std::runtime_error whose text names the file; a file that was cut short already fails to open.
// A data size of 0xFFFFFFFF (from a pipe), or of 0 with samples behind it (from a recorder that was stopped),
// stands for the whole frames up to the end of the RIFF chunk, where its size is given, or else of the file,
// and never for a chunk behind them, such as a LIST: right before one, the data chunk is empty.
class WavReader {
 public:
  explicit WavReader(const std::filesystem::path& path);

  uint32_t Rate() const { return m_rate; }
  uint32_t Channels() const { return m_channels; }
  uint64_t Frames() const { return m_frames; }
  // The speakers that an extensible file names, or else, and for a mask of 0, those that Windows assumes for
  // its channel count.
  uint32_t ChannelMask() const { return m_channelMask; }
  // Whether the data chunk gave a size of 0 with samples behind it, and where they were taken to end: "the
  // end", "the end of the RIFF chunk", or at the chunk behind them, as in "the \"LIST\" chunk behind them".
  bool SizeWasMissing() const { return m_sizeMissing; }
  const std::string& SamplesEnd() const { return m_samplesEnd; }

  // Fills `samples` with interleaved frames, and with zeros once the file has ended.
  void Read(std::span<float> samples);

 private:
  [[noreturn]] void Fail(const std::string& reason) const;
  const uint8_t* ReadBytes(size_t count);
  void ReadAt(uint64_t position, std::span<uint8_t> bytes);
  uint64_t UnsizedBytes(uint64_t start, uint64_t end, uint32_t frameBytes, bool bytesBeyondRiff);
  std::optional<uint64_t> FirstRunOfChunks(uint64_t start, uint64_t end);
  void ReadFormat(uint32_t size);
  float Decode(const uint8_t* bytes) const;

  std::filesystem::path m_path;
  std::ifstream m_file;
  std::vector<uint8_t> m_bytes;
  uint32_t m_rate = 0;
  uint32_t m_channels = 0;
  uint32_t m_channelMask = 0;
  uint32_t m_sampleBytes = 0;
  bool m_isFloat = false;
  bool m_sizeMissing = false;
  std::string m_samplesEnd;
  uint64_t m_frames = 0;
  uint64_t m_samplesLeft = 0;
};

}  // namespace standin
