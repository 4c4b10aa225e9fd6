// What the audio engine's real-time thread sees: the buffer record of a connection, and the section that
// holds the code it runs. Free of Windows headers, so that such code can be tested on any system.
#pragma once

#include <cstddef>
#include <cstdint>

// Keeps a function with the rest of the real-time path, on as few pages as possible. Put it on a definition
// in a .cpp file: an inline function or a template cannot share the section.
#ifdef _WIN32
#define VELMAR_RT_CODE __attribute__((section("RT_CODE")))
#else
#define VELMAR_RT_CODE
#endif

// The toolchain's audioapotypes.h has these too, but no include guard; do not include it.
enum APO_BUFFER_FLAGS : int32_t {
  BUFFER_INVALID = 0,
  BUFFER_VALID = 1,
  BUFFER_SILENT = 2,  // stands for zeros, whatever the buffer holds
};

struct APO_CONNECTION_PROPERTY {
  uintptr_t pBuffer;  // interleaved 32-bit float frames
  uint32_t u32ValidFrameCount;
  APO_BUFFER_FLAGS u32BufferFlags;
  uint32_t u32Signature;
};
static_assert(sizeof(APO_CONNECTION_PROPERTY) == 24);
static_assert(offsetof(APO_CONNECTION_PROPERTY, u32ValidFrameCount) == 8);
static_assert(offsetof(APO_CONNECTION_PROPERTY, u32BufferFlags) == 12);
static_assert(offsetof(APO_CONNECTION_PROPERTY, u32Signature) == 16);

inline float* SamplesOf(const APO_CONNECTION_PROPERTY& connection) {
  return reinterpret_cast<float*>(connection.pBuffer);
}
