#include "standin/wav/wav_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "standin/wav/system_reason.h"
#include "standin/wav/wav_format.h"

namespace standin {
namespace {

constexpr uint32_t kFileHeaderBytes = 12, kChunkHeaderBytes = 8;
// What a program that writes into a pipe gives as the data's size.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

std::string_view Id(const uint8_t* bytes) { return {reinterpret_cast<const char*>(bytes), 4}; }

}  // namespace

WavReader::WavReader(const std::filesystem::path& path) : m_path(path) {
  // Before it opens: to open a device, such as the serial port of COM1, may set it going.
  if (const std::string reason = WhyTheNameCannotBeUsed(path, NameUse::kRead); !reason.empty()) Fail(reason);
  m_file.open(path, std::ios::binary);
  std::error_code error;
  const uint64_t fileBytes = std::filesystem::file_size(path, error);
  if (error || !m_file) Fail("cannot open the file: " + WhyItCannotBeRead(path));
  const uint8_t* header = fileBytes >= kFileHeaderBytes ? ReadBytes(kFileHeaderBytes) : nullptr;
  // The 64-bit forms put the sizes in a chunk of their own.
  if (header && (Id(header) == "RF64" || Id(header) == "BW64")) {
    Fail("the file is " + std::string(Id(header)) + ", which is not read (RIFF WAV files are, up to 4 GB)");
  }
  if (!header || Id(header) != "RIFF" || Id(header + 8) != "WAVE") Fail("not a WAV file");

  for (uint64_t position = kFileHeaderBytes;;) {
    m_file.seekg(static_cast<std::streamoff>(position));
    const uint8_t* chunk = ReadBytes(kChunkHeaderBytes);
    position += kChunkHeaderBytes;
    uint32_t size;
    std::memcpy(&size, chunk + 4, sizeof size);
    if (Id(chunk) == "data") {
      if (m_channels == 0) Fail("the samples come before their format");
      const uint32_t frameBytes = m_channels * m_sampleBytes;
      // A recorder that was stopped before it wrote the size leaves 0, and whatever it wrote of a frame.
      m_sizeMissing = size == 0 && fileBytes - position >= frameBytes;
      const uint64_t rest = fileBytes - position;
      const uint64_t dataBytes = size == kUnknownSize ? rest
                                 : m_sizeMissing      ? rest - rest % frameBytes
                                                      : size;
      if (position + dataBytes > fileBytes || dataBytes % frameBytes != 0) Fail("the file is cut short");
      m_frames = dataBytes / frameBytes;
      m_samplesLeft = m_frames * m_channels;
      return;
    }
    if (Id(chunk) == "fmt ") ReadFormat(size);
    position += uint64_t{size} + size % 2;  // chunks start at even positions
  }
}

void WavReader::Read(std::span<float> samples) {
  const size_t count = std::min<uint64_t>(samples.size(), m_samplesLeft);
  const uint8_t* bytes = ReadBytes(count * m_sampleBytes);
  for (size_t i = 0; i < count; ++i) samples[i] = Decode(bytes + i * m_sampleBytes);
  std::ranges::fill(samples.subspan(count), 0.0f);
  m_samplesLeft -= count;
}

void WavReader::Fail(const std::string& reason) const { throw FileError(m_path, reason); }

const uint8_t* WavReader::ReadBytes(size_t count) {
  m_bytes.resize(count);
  if (!m_file.read(reinterpret_cast<char*>(m_bytes.data()), static_cast<std::streamsize>(count))) {
    Fail("the file is cut short");
  }
  return m_bytes.data();
}

void WavReader::ReadFormat(uint32_t size) {
  if (size < kPlainFormatBytes) Fail("the format is malformed");
  WavFormat format{};
  const size_t known = std::min<size_t>(size, sizeof format);
  std::memcpy(&format, ReadBytes(known), known);

  const bool extensible = format.tag == kExtensibleTag && format.subformatRest == kSubformatRest;
  const uint16_t tag = extensible ? format.subformatTag : format.tag;
  const uint16_t bits = format.containerBits;
  m_isFloat = tag == kFloatTag && bits == 32;
  const bool isPcm = tag == kPcmTag && (bits == 16 || bits == 24 || bits == 32);
  if (!m_isFloat && !isPcm) Fail("the samples are neither 16-, 24- or 32-bit PCM nor 32-bit float");

  m_rate = format.rate;
  m_channels = format.channels;
  // A mask of 0 names no speakers.
  m_channelMask = extensible && format.channelMask ? format.channelMask : standin::ChannelMask(m_channels);
  m_sampleBytes = bits / 8;
  if (m_rate == 0 || m_channels == 0 || format.frameBytes != m_channels * m_sampleBytes) {
    Fail("the format is malformed");
  }
}

float WavReader::Decode(const uint8_t* bytes) const {
  uint32_t word = 0;  // aligned to the top, so that every width has the same full scale
  for (uint32_t i = 0; i < m_sampleBytes; ++i) word = word >> 8 | uint32_t{bytes[i]} << 24;
  return m_isFloat ? std::bit_cast<float>(word) : static_cast<float>(static_cast<int32_t>(word)) * 0x1p-31f;
}

}  // namespace standin
