// The audio engine's description of a stream format.
#pragma once

#include <windows.h>

#include <mmreg.h>
#include <unknwn.h>

#include <cstddef>

using FLOAT32 = float;

struct UNCOMPRESSEDAUDIOFORMAT {
  GUID guidFormatType;
  DWORD dwSamplesPerFrame;  // channels
  DWORD dwBytesPerSampleContainer;
  DWORD dwValidBitsPerSample;
  FLOAT32 fFramesPerSecond;
  DWORD dwChannelMask;

  bool operator==(const UNCOMPRESSEDAUDIOFORMAT&) const = default;
};
static_assert(sizeof(UNCOMPRESSEDAUDIOFORMAT) == 36);
static_assert(offsetof(UNCOMPRESSEDAUDIOFORMAT, dwSamplesPerFrame) == 16);
static_assert(offsetof(UNCOMPRESSEDAUDIOFORMAT, dwBytesPerSampleContainer) == 20);
static_assert(offsetof(UNCOMPRESSEDAUDIOFORMAT, dwValidBitsPerSample) == 24);
static_assert(offsetof(UNCOMPRESSEDAUDIOFORMAT, fFramesPerSecond) == 28);
static_assert(offsetof(UNCOMPRESSEDAUDIOFORMAT, dwChannelMask) == 32);

// The KSDATAFORMAT_SUBTYPE_ id that stands for a WAVE_FORMAT_ tag.
constexpr GUID FormatSubtype(WORD tag) {
  return {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
inline constexpr GUID kFloatSubtype = FormatSubtype(WAVE_FORMAT_IEEE_FLOAT);

// The whole frames per second; 0 for a rate that is negative, too large or no number.
constexpr UINT32 WholeRate(FLOAT32 rate) {
  return rate >= 0 && rate < 0x1p32f ? static_cast<UINT32>(rate) : 0;
}

// What IAudioMediaType::IsEqual found to be the same.
inline constexpr DWORD AUDIOMEDIATYPE_EQUAL_FORMAT_TYPES = 2;
inline constexpr DWORD AUDIOMEDIATYPE_EQUAL_FORMAT_DATA = 4;
inline constexpr DWORD AUDIOMEDIATYPE_EQUAL_FORMAT_USER_DATA = 8;

struct IAudioMediaType : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* compressed) = 0;
  // S_OK if everything is equal, else S_FALSE.
  virtual HRESULT STDMETHODCALLTYPE IsEqual(IAudioMediaType* other, DWORD* flags) = 0;
  // Valid as long as the object.
  virtual const WAVEFORMATEX* STDMETHODCALLTYPE GetAudioFormat() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUncompressedAudioFormat(UNCOMPRESSEDAUDIOFORMAT* format) = 0;
};
__CRT_UUID_DECL(IAudioMediaType, 0x4E997F73, 0xB71F, 0x4798, 0x87, 0x3B, 0xED, 0x7D, 0xFC, 0xF1, 0x5B, 0x4D)

HRESULT CreateAudioMediaTypeFromUncompressedAudioFormat(const UNCOMPRESSEDAUDIOFORMAT* format,
                                                        IAudioMediaType** type);
