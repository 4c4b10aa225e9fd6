// What the WAV reader and writer both know.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace standin {

static_assert(std::endian::native == std::endian::little, "samples are copied as they lie in memory");

constexpr uint16_t kPcmTag = 1, kFloatTag = 3, kExtensibleTag = 0xFFFE;

// The content of a "fmt " chunk.
struct WavFormat {
  uint16_t tag;
  uint16_t channels;
  uint32_t rate;
  uint32_t bytesPerSecond;
  uint16_t frameBytes;
  uint16_t containerBits;
  // From here on only with kExtensibleTag.
  uint16_t extensionBytes;
  uint16_t validBits;
  uint32_t channelMask;
  uint16_t subformatTag;
  std::array<uint8_t, 14> subformatRest;
};
static_assert(sizeof(WavFormat) == 40);
constexpr uint32_t kPlainFormatBytes = 16;

// Completes a tag to the GUID of its subformat.
constexpr std::array<uint8_t, 14> kSubformatRest = {0, 0, 0,    0, 0x10, 0,    0x80,
                                                    0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// The speakers that Windows assumes for a channel count.
constexpr uint32_t ChannelMask(uint32_t channels) {
  switch (channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 4: return 0x33;
    case 6: return 0x3F;
    case 8: return 0x63F;
    default: return 0;
  }
}

// A path as UTF-8.
inline std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

inline std::runtime_error FileError(const std::filesystem::path& path, const std::string& reason) {
  return std::runtime_error(PathText(path) + ": " + reason);
}

}  // namespace standin
