// The ids and interfaces that this product adds to the audio engine's.
#pragma once

#include "platform/media_type.h"

inline constexpr CLSID CLSID_VelmarAPO = {
    0xE77F483A, 0xE3A7, 0x4647, {0xB3, 0xAB, 0x51, 0xFD, 0x99, 0x0F, 0x55, 0xBA}};

// The object's place in the audio graph: a stream, mode or endpoint effect; the same three for keyword
// detection; a stream or mode effect of an offloaded stream.
enum APO_TYPE : UINT32 { eSFX, eMFX, eEFX, eKDSFX, eKDMFX, eKDEFX, eOSFX, eOMFX };

struct IVelmarApoType : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetType(APO_TYPE type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetType(APO_TYPE* type) = 0;
};
__CRT_UUID_DECL(IVelmarApoType, 0x39C334E8, 0x2AF4, 0x4279, 0x92, 0x38, 0x19, 0x39, 0x1F, 0xDC, 0xF3, 0x5A)

struct IVelmarApoSampleRate : IUnknown {
  // In ascending order; the caller frees the array with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE GetSupportedSampleRates(FLOAT32** rates, UINT32* count) = 0;
};
__CRT_UUID_DECL(IVelmarApoSampleRate, 0xD26571C4, 0x313E, 0x446D, 0xBF, 0xCA, 0x8D, 0x2A, 0x09, 0x49, 0x27,
                0xAE)
