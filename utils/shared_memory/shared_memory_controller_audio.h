// The block through which the APO hands its extra channels to another process.
#pragma once

#include <bitset>
#include <cstdint>

#include "platform/media_type.h"
#include "utils/shared_memory/shared_memory_controller.h"

// The data is a row of chunks: a 64-bit time stamp in units of 100 ns, a 32-bit frame count, and that many
// interleaved frames. Nothing in it is aligned.
struct AudioSharingBlock {
  UNCOMPRESSEDAUDIOFORMAT format;
  uint32_t dataLength;
  uint8_t data[65536];
};
static_assert(offsetof(AudioSharingBlock, data) == 40 && sizeof(AudioSharingBlock) == 65576);

inline constexpr wchar_t kAudioSharingBlockName[] = L"{569DCA4C-2613-4B3A-B53D-BA83CF2DEF86}";

// The caller holds the block's mutex. Nothing here allocates or logs; without a block all is false.
class SharedMemoryControllerAudio : public SharedMemoryController {
 public:
  using ChannelSet = std::bitset<32>;

  using SharedMemoryController::SharedMemoryController;

  // Null erases the format. The data stays.
  bool SetAudioFormat(const UNCOMPRESSEDAUDIOFORMAT* format);
  bool ClearAudioData();

  // Appends one chunk. A frame of `samples` has the format's channels and, among them, the excluded ones.
  // False, with the block unchanged, if there is no room or no 32-bit format was set through this object.
  bool WriteAudioData(const float* samples, uint32_t frames, const ChannelSet& excluded = {});

  // The samples of all chunks, one after the other. False if they exceed `capacity` or a chunk is cut off.
  bool ReadAudioData(uint8_t* out, uint32_t capacity, uint32_t* written) const;

 private:
  bool HasHeader() const;

  // The writer goes by its own copy, since a peer can overwrite the block's.
  UNCOMPRESSEDAUDIOFORMAT m_format = {};
};
