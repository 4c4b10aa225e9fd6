#include "utils/shared_memory/shared_memory_controller_audio.h"

#include <cstring>

#include "platform/realtime.h"

namespace {

constexpr size_t kLengthOffset = offsetof(AudioSharingBlock, dataLength);
constexpr size_t kHeaderBytes = offsetof(AudioSharingBlock, data);

struct [[gnu::packed]] ChunkHeader {
  uint64_t timeStamp;
  uint32_t frames;
};
static_assert(sizeof(ChunkHeader) == 12);

// Readers expect the counter divided by its whole ticks per 100 ns. A slower counter is scaled up.
uint64_t TimeStamp() {
  constexpr uint64_t kUnitsPerSecond = 10'000'000;
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  const uint64_t ticks = counter.QuadPart, perSecond = frequency.QuadPart;
  if (perSecond >= kUnitsPerSecond) return ticks / (perSecond / kUnitsPerSecond);
  return ticks / perSecond * kUnitsPerSecond + ticks % perSecond * kUnitsPerSecond / perSecond;
}

// The bytes of a chunk's samples, or any figure above 32 bits if they are more than that.
uint64_t SampleBytes(const UNCOMPRESSEDAUDIOFORMAT& format, uint32_t frames) {
  const uint64_t frameBytes = uint64_t{format.dwSamplesPerFrame} * format.dwBytesPerSampleContainer;
  return frameBytes > UINT32_MAX ? uint64_t{UINT32_MAX} + 1 : frameBytes * frames;
}

}  // namespace

bool SharedMemoryControllerAudio::HasHeader() const { return View() && Size() >= kHeaderBytes; }

VELMAR_RT_CODE bool SharedMemoryControllerAudio::SetAudioFormat(const UNCOMPRESSEDAUDIOFORMAT* format) {
  if (!HasHeader()) return false;
  m_format = format ? *format : UNCOMPRESSEDAUDIOFORMAT{};
  std::memcpy(View(), &m_format, sizeof m_format);
  return true;
}

VELMAR_RT_CODE bool SharedMemoryControllerAudio::ClearAudioData() {
  if (!HasHeader()) return false;
  StoreWord(kLengthOffset, 0);
  return true;
}

VELMAR_RT_CODE bool SharedMemoryControllerAudio::WriteAudioData(const float* samples, uint32_t frames,
                                                                const ChannelSet& excluded) {
  if (!HasHeader() || m_format.dwBytesPerSampleContainer != sizeof(float)) return false;
  const uint64_t start = LoadWord(kLengthOffset);
  const uint64_t end = start + sizeof(ChunkHeader) + SampleBytes(m_format, frames);
  if (end > Size() - kHeaderBytes) return false;

  uint8_t* out = View() + kHeaderBytes + start;
  const ChunkHeader header = {TimeStamp(), frames};
  std::memcpy(out, &header, sizeof header);
  out += sizeof header;

  const uint32_t channels = m_format.dwSamplesPerFrame;
  const size_t stride = channels + excluded.count();
  for (uint32_t frame = 0; frame < frames; ++frame, samples += stride) {
    for (uint32_t c = 0, kept = 0; kept < channels; ++c) {
      if (c < excluded.size() && excluded[c]) continue;
      std::memcpy(out, samples + c, sizeof(float));
      out += sizeof(float);
      ++kept;
    }
  }
  StoreWord(kLengthOffset, static_cast<uint32_t>(end));
  return true;
}

bool SharedMemoryControllerAudio::ReadAudioData(uint8_t* out, uint32_t capacity, uint32_t* written) const {
  if (!out || !written || !HasHeader()) return false;
  *written = 0;
  UNCOMPRESSEDAUDIOFORMAT format;
  std::memcpy(&format, View(), sizeof format);
  uint64_t left = LoadWord(kLengthOffset);
  if (left > Size() - kHeaderBytes) return false;

  for (const uint8_t* chunk = View() + kHeaderBytes; left > 0;) {
    ChunkHeader header;
    if (left < sizeof header) return false;
    std::memcpy(&header, chunk, sizeof header);
    const uint64_t bytes = SampleBytes(format, header.frames);
    if (bytes > left - sizeof header || bytes > capacity - *written) return false;

    std::memcpy(out + *written, chunk + sizeof header, bytes);
    *written += static_cast<uint32_t>(bytes);
    chunk += sizeof header + bytes;
    left -= sizeof header + bytes;
  }
  return true;
}
