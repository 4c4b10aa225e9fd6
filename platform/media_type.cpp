#include "platform/media_type.h"

#include <new>

#include "platform/com.h"

namespace {

WAVEFORMATEXTENSIBLE ToWaveFormat(const UNCOMPRESSEDAUDIOFORMAT& format) {
  WAVEFORMATEXTENSIBLE wave{};
  wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  wave.Format.nChannels = static_cast<WORD>(format.dwSamplesPerFrame);
  wave.Format.nSamplesPerSec = WholeRate(format.fFramesPerSecond);
  wave.Format.nBlockAlign = static_cast<WORD>(format.dwSamplesPerFrame * format.dwBytesPerSampleContainer);
  wave.Format.nAvgBytesPerSec = wave.Format.nSamplesPerSec * wave.Format.nBlockAlign;
  wave.Format.wBitsPerSample = static_cast<WORD>(8 * format.dwBytesPerSampleContainer);
  wave.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  wave.Samples.wValidBitsPerSample = static_cast<WORD>(format.dwValidBitsPerSample);
  wave.dwChannelMask = format.dwChannelMask;
  wave.SubFormat = format.guidFormatType;
  return wave;
}

class UncompressedMediaType final : public ComObject<IAudioMediaType> {
 public:
  explicit UncompressedMediaType(const UNCOMPRESSEDAUDIOFORMAT& format)
      : m_format(format), m_wave(ToWaveFormat(format)) {}

  STDMETHODIMP IsCompressedFormat(BOOL* compressed) override {
    if (!compressed) return E_POINTER;
    *compressed = FALSE;
    return S_OK;
  }

  STDMETHODIMP IsEqual(IAudioMediaType* other, DWORD* flags) override {
    if (!other || !flags) return E_POINTER;
    *flags = 0;
    UNCOMPRESSEDAUDIOFORMAT format;
    if (FAILED(other->GetUncompressedAudioFormat(&format))) return S_FALSE;
    if (format.guidFormatType == m_format.guidFormatType) *flags = AUDIOMEDIATYPE_EQUAL_FORMAT_TYPES;
    if (format != m_format) return S_FALSE;
    // An uncompressed format has no user data that could differ.
    *flags |= AUDIOMEDIATYPE_EQUAL_FORMAT_DATA | AUDIOMEDIATYPE_EQUAL_FORMAT_USER_DATA;
    return S_OK;
  }

  STDMETHODIMP_(const WAVEFORMATEX*) GetAudioFormat() override { return &m_wave.Format; }

  STDMETHODIMP GetUncompressedAudioFormat(UNCOMPRESSEDAUDIOFORMAT* format) override {
    if (!format) return E_POINTER;
    *format = m_format;
    return S_OK;
  }

 private:
  const UNCOMPRESSEDAUDIOFORMAT m_format;
  const WAVEFORMATEXTENSIBLE m_wave;
};

}  // namespace

HRESULT CreateAudioMediaTypeFromUncompressedAudioFormat(const UNCOMPRESSEDAUDIOFORMAT* format,
                                                        IAudioMediaType** type) {
  if (!format || !type) return E_POINTER;
  *type = ComPtr<IAudioMediaType>(new (std::nothrow) UncompressedMediaType(*format)).Detach();
  return *type ? S_OK : E_OUTOFMEMORY;
}
