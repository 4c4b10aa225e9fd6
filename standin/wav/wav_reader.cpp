#include "standin/wav/wav_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "standin/wav/system_reason.h"
#include "standin/wav/wav_format.h"

namespace standin {
namespace {

constexpr uint32_t kFileHeaderBytes = 12, kChunkHeaderBytes = 8;
// What a program that writes into a pipe gives as the data's size.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

std::string_view Id(const uint8_t* bytes) { return {reinterpret_cast<const char*>(bytes), 4}; }

uint32_t Word(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

bool IsChunkId(const uint8_t* bytes) {
  return std::all_of(bytes, bytes + 4, [](uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; });
}

// What a format tag or its bits stand for, as the file's maker would name it.
std::string Encoding(uint16_t tag, uint16_t bits) {
  switch (tag) {
    case kPcmTag: return std::to_string(bits) + "-bit PCM";
    case kFloatTag: return std::to_string(bits) + "-bit float";
    case 0x0002: return "ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "of format tag 0x%04X", tag);
      return text;
    }
  }
}

// A GUID as Windows writes it: the first three fields are little-endian words.
std::string GuidText(uint16_t first, const std::array<uint8_t, 14>& rest) {
  std::array<uint8_t, 16> b{static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)};
  std::ranges::copy(rest, b.begin() + 2);
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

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
  const uint32_t riffSize = Word(header + 4);

  for (uint64_t position = kFileHeaderBytes;;) {
    m_file.seekg(static_cast<std::streamoff>(position));
    const uint8_t* chunk = ReadBytes(kChunkHeaderBytes);
    position += kChunkHeaderBytes;
    uint32_t size;
    std::memcpy(&size, chunk + 4, sizeof size);
    if (Id(chunk) == "data") {
      if (m_channels == 0) Fail("the samples come before their format");
      const uint32_t frameBytes = m_channels * m_sampleBytes;
      const uint64_t riffEnd = kChunkHeaderBytes + uint64_t{riffSize};
      const bool riffEnds = riffSize != kUnknownSize && riffEnd > position && riffEnd <= fileBytes;
      // A pipe gives no size either, nor a RIFF size, but may be followed by a chunk all the same.
      const bool unsized = size == 0 || size == kUnknownSize;
      const bool bytesBeyondRiff = riffEnds && riffEnd + riffSize % 2 < fileBytes;
      const uint64_t dataBytes =
          unsized ? UnsizedBytes(position, riffEnds ? riffEnd : fileBytes, frameBytes, bytesBeyondRiff)
                  : size;
      if (position + dataBytes > fileBytes || dataBytes % frameBytes != 0) Fail("the file is cut short");
      m_frames = dataBytes / frameBytes;
      m_samplesLeft = m_frames * m_channels;
      m_sizeMissing = size == 0 && m_frames > 0;
      m_file.seekg(static_cast<std::streamoff>(position));
      return;
    }
    if (Id(chunk) == "fmt ") ReadFormat(size);
    position += uint64_t{size} + size % 2;  // chunks start at even positions
  }
}

// A data size of 0 gives no end to the samples: a recorder that was stopped leaves it, and the RIFF size as
// 0, 0xFFFFFFFF, that of the headers alone or beyond the file. So does 0xFFFFFFFF, from a pipe. The samples
// end where the RIFF chunk ends, if its size lies past the data's header and within the file, or else where
// the file ends; `end` is that. Before it, the first run of chunks that meets it to the byte ends them: a
// LIST written after the samples, or right after the header, where the data chunk is empty. Its bytes are
// taken for chunks, never for samples, and the whole frames before it, which are what the file holds, are
// read rather than the file refused. A run that starts within a frame leaves no telling where the samples
// end, and is refused.
uint64_t WavReader::UnsizedBytes(uint64_t start, uint64_t end, uint32_t frameBytes, bool bytesBeyondRiff) {
  const std::optional<uint64_t> run = FirstRunOfChunks(start, end);
  if (!run) {
    m_samplesEnd = bytesBeyondRiff ? "the end of the RIFF chunk" : "the end";
    return (end - start) / frameBytes * frameBytes;
  }
  std::array<uint8_t, 4> id;
  ReadAt(*run, id);
  const uint64_t bytes = *run - start, wholeFrames = bytes / frameBytes * frameBytes;
  // A data chunk of an odd size is followed by a pad byte.
  const uint64_t padded = wholeFrames + wholeFrames % 2;
  if (bytes != wholeFrames && bytes != padded) {
    Fail("the data chunk gives no size, and the \"" + std::string(Id(id.data())) +
         "\" chunk behind its samples starts within a frame, at byte " + std::to_string(*run) +
         ": where they end cannot be told");
  }
  m_samplesEnd = "the \"" + std::string(Id(id.data())) + "\" chunk behind them";
  return wholeFrames;
}

// Where, from `start` on, the first run of chunks starts that reaches `end` to the byte. A chunk has an id of
// printable ASCII, and chunks start at even positions, after a pad byte where the one before is odd; the
// last one's may be missing. Samples make such a run by no more than chance, as each size must land on the
// next header and the last on `end` to the byte.
//
// Every chunk ends further on than it starts, so one pass from the end back tells of each position whether a
// run starts there, from the header there and whether one starts at the position after its chunk. Samples
// start a run by no more than chance, so the positions where one starts are few, and kept as a set: no more
// reading than the samples once, and next to no memory.
std::optional<uint64_t> WavReader::FirstRunOfChunks(uint64_t start, uint64_t end) {
  if (end - start < kChunkHeaderBytes) return std::nullopt;
  constexpr uint64_t kBlockBytes = 1 << 16;  // even, as the positions of chunks are
  std::optional<uint64_t> first;
  std::unordered_set<uint64_t> runs;
  std::vector<uint8_t> block;
  // Each block holds the headers that start in it, the last of them reaching 6 bytes past it.
  for (uint64_t blockEnd = start + (end - start - kChunkHeaderBytes) / 2 * 2 + 2; blockEnd > start;) {
    const uint64_t blockStart = blockEnd - std::min(kBlockBytes, blockEnd - start);
    block.resize(blockEnd - blockStart + kChunkHeaderBytes - 2);
    ReadAt(blockStart, block);
    for (uint64_t position = blockEnd; position > blockStart;) {
      position -= 2;
      const uint8_t* header = block.data() + (position - blockStart);
      if (!IsChunkId(header)) continue;
      const uint32_t size = Word(header + 4);
      const uint64_t contentEnd = position + kChunkHeaderBytes + size, next = contentEnd + size % 2;
      if (contentEnd == end || next == end || runs.contains(next)) {
        runs.insert(position);
        first = position;
      }
    }
    blockEnd = blockStart;
  }
  return first;
}

void WavReader::ReadAt(uint64_t position, std::span<uint8_t> bytes) {
  m_file.seekg(static_cast<std::streamoff>(position));
  if (!m_file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    Fail("the file is cut short");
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

  const bool extensible = format.tag == kExtensibleTag;
  if (extensible && size < sizeof format) Fail("the format is malformed");
  const uint16_t tag = extensible ? format.subformatTag : format.tag;
  const uint16_t bits = format.containerBits;
  if ((tag == kPcmTag || tag == kFloatTag) && bits == 0) Fail("the format is malformed");
  constexpr char kRead[] = ", which is not read (16-, 24- and 32-bit PCM and 32-bit float are)";
  if (extensible && format.subformatRest != kSubformatRest) {
    Fail("the samples are of subformat " + GuidText(format.subformatTag, format.subformatRest) + kRead);
  }
  m_isFloat = tag == kFloatTag && bits == 32;
  const bool isPcm = tag == kPcmTag && (bits == 16 || bits == 24 || bits == 32);
  if (!m_isFloat && !isPcm) Fail("the samples are " + Encoding(tag, bits) + kRead);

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
