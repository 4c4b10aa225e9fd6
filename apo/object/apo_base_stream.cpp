// The locked period: setting it up, the real-time entry, and its end.
#include "apo/object/apo_base.h"
#include "apo/portable/channel_order.h"

#include <algorithm>
#include <new>

namespace {

// Looks at the first connection only. A missing array, entry or format gives E_POINTER.
HRESULT ReadFormat(APO_CONNECTION_DESCRIPTOR** connections, UNCOMPRESSEDAUDIOFORMAT& format) {
  if (!connections || !connections[0] || !connections[0]->pFormat) return E_POINTER;
  return connections[0]->pFormat->GetUncompressedAudioFormat(&format);
}

// The sample rate comes from the input alone; channel count and surround order are kept for each
// side, as these may differ.
void TakeFormats(ApoInfo& info, const UNCOMPRESSEDAUDIOFORMAT& input, const UNCOMPRESSEDAUDIOFORMAT& output) {
  info.input_channels = input.dwSamplesPerFrame;
  info.output_channels = output.dwSamplesPerFrame;
  info.sample_rate = WholeRate(input.fFramesPerSecond);
  info.input_pairs_exchanged = ExchangesSurroundPairs(input.dwSamplesPerFrame, input.dwChannelMask);
  info.output_pairs_exchanged = ExchangesSurroundPairs(output.dwSamplesPerFrame, output.dwChannelMask);
}

}  // namespace

HRESULT CApoBase::LockForProcess(UINT32, APO_CONNECTION_DESCRIPTOR** inputs, UINT32,
                                 APO_CONNECTION_DESCRIPTOR** outputs) try {
  ScopeTrace trace(m_logger);
  // Both formats are read before m_info or the library is touched, so that a refused format leaves
  // them as they were.
  UNCOMPRESSEDAUDIOFORMAT input, output;
  if (const HRESULT read = ReadFormat(inputs, input); FAILED(read)) {
    return LogFailure(read, L"GetUncompressedAudioFormat for input connection failed: [0x%.8x]%s");
  }
  if (const HRESULT read = ReadFormat(outputs, output); FAILED(read)) {
    return LogFailure(read, L"GetUncompressedAudioFormat for output connection failed: [0x%.8x]%s");
  }

  const std::lock_guard lock(m_mutex);
  TakeFormats(m_info, input, output);

  // A library that fails here must not silence the endpoint: it leads to the initial bypass below.
  m_wrapper->InitLibrary(&m_info);
  // The switch is read from the effects store and all other keys from the endpoint store, here as
  // in the later updates. Both precede the bypass decision below.
  UpdatePropertyKeys(&PKEY_AudioEndpoint_Disable_SysFx, m_effectsStore.Get());
  UpdatePropertyKeys(nullptr, m_info.endpoint_store.Get());
  // After the keys, which may add the audio-sharing latency to the delay that the dry path takes.
  PrepareFader();

  // Decided once for each lock; APOProcessImpl only reads it. The call is virtual, so a derived
  // class can add reasons of its own.
  m_initBypass = CheckInitBypassFlag();
  UpdateBypassFlag();

  UNCOMPRESSEDAUDIOFORMAT shared = output;
  // The channels beyond those of the output: 8 processing channels and 2 output channels leave 6.
  // The subtraction is unsigned, so the processing channels must not be fewer than the output's.
  shared.dwSamplesPerFrame = m_info.processing_channels - m_info.output_channels;
  m_wrapper->SetAudioFormatToSharedMemory(&shared);

  // Last, because the worker passes keys to a library that must be set up by then. With m_capx the
  // audio engine calls HandleNotification instead.
  if (!m_capx) StartPropertyDelivery();
  LogToService(L"LockForProcess()");
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

void CApoBase::PrepareFader() {
  // The storage is sized by this maximum, while the fader clears the larger of it and delayFrames.
  // The wrapper's present delay must therefore not exceed its maximum.
  const uint32_t maxDelay = m_wrapper->GetMaxPathDelayFrames();
  m_fader.Initialize({.processor = m_wrapper,
                      .delayFrames = m_wrapper->GetPathDelayFrames(),
                      .crossfade = m_wrapper->SupportsCrossfade(),
                      .fadeFrames = m_wrapper->GetFadeFrames(),
                      .inputChannels = m_info.input_channels,
                      .outputChannels = m_info.output_channels,
                      .applyGains = false,
                      .surroundPairs = {m_info.input_pairs_exchanged, m_info.output_pairs_exchanged},
                      .maxDelayFrames = maxDelay,
                      .storage = TakeFaderStorage(maxDelay, m_info.output_channels)});
}

// As the wrapper's output ring: from the pool, else from the heap; at lock time either way.
float* CApoBase::TakeFaderStorage(uint32_t frames, uint32_t channels) {
  m_faderStorageOnHeap.reset();
  // On a null result, here or after a failed allocation, the fader falls back on its built-in
  // delay line if the samples fit there. Otherwise it has no ring, and its delayed dry path gives
  // silence.
  if (!BypassFader::NeedsStorage(frames, channels)) return nullptr;
  // Widened before the product, so that it is not computed in 32 bits. 9600 frames of 8 channels
  // make 76800 samples, or 307200 bytes.
  const size_t samples = size_t{frames} * channels;
  if (void* pooled = m_info.arena.Allocate(alignof(float), samples * sizeof(float)))
    return static_cast<float*>(pooled);
  m_faderStorageOnHeap.reset(new (std::nothrow) float[samples]);
  if (!m_faderStorageOnHeap) {
    Log(m_logger, LogLevel::kError, L"Allocate memory (%d byte) for the bypass delay failed.",
        samples * sizeof(float));
  }
  return m_faderStorageOnHeap.get();
}

// The order follows who uses what. Property delivery ends before the library closes, the fader
// drops its ring pointer before the heap block goes, and the arena is rewound last, since the
// fader's storage may lie in it.
HRESULT CApoBase::UnlockForProcess() {
  ScopeTrace trace(m_logger);
  StopPropertyDelivery();
  const std::lock_guard lock(m_mutex);
  m_wrapper->CloseLibrary();
  m_fader.Reset();
  m_faderStorageOnHeap.reset();
  m_info.arena.Rewind();
  LogToService(L"UnlockForProcess()");
  return S_OK;
}

HRESULT CApoBase::Reset() {
  ScopeTrace trace(m_logger);
  return S_OK;
}

VELMAR_RT_CODE void CApoBase::APOProcess(UINT32 inputCount, APO_CONNECTION_PROPERTY** inputs,
                                         UINT32 outputCount, APO_CONNECTION_PROPERTY** outputs) {
  APOProcessImpl(inputCount, inputs, outputCount, outputs);
}

// Takes one of three ways for each period. The initial bypass copies the input without the library
// and without delay. With fade support the fader is in charge and calls the wrapper itself, as its
// processor. Otherwise the wrapper is called directly.
VELMAR_RT_CODE void CApoBase::APOProcessImpl(UINT32 inputCount, APO_CONNECTION_PROPERTY** inputs,
                                             UINT32 outputCount, APO_CONNECTION_PROPERTY** outputs) {
  if (m_initBypass) {
    const APO_CONNECTION_PROPERTY& input = *inputs[0];
    APO_CONNECTION_PROPERTY& output = *outputs[0];
    // What a silent or an invalid buffer holds is undefined; the output that says so holds silence.
    if (input.u32BufferFlags != BUFFER_VALID) {
      // Counted in output channels, which may differ from the input's: 480 frames of stereo output
      // are 960 zeros.
      std::fill_n(SamplesOf(output), size_t{input.u32ValidFrameCount} * m_info.output_channels, 0.0f);
    } else {
      m_fader.PassThrough(SamplesOf(output), SamplesOf(input), input.u32ValidFrameCount, nullptr);
    }
    output.u32BufferFlags = input.u32BufferFlags;
    output.u32ValidFrameCount = input.u32ValidFrameCount;
  } else if (m_wrapper->SupportsFade()) {
    m_fader.Process(inputCount, inputs, outputCount, outputs, nullptr);
  } else {
    m_wrapper->Process(inputCount, inputs, outputCount, outputs, nullptr);
  }
}

// Frames go in and out one for one, 480 for 480. The delay of the processing path shifts the audio
// but does not change these counts.
VELMAR_RT_CODE UINT32 CApoBase::CalcInputFrames(UINT32 outputFrames) { return outputFrames; }
VELMAR_RT_CODE UINT32 CApoBase::CalcOutputFrames(UINT32 inputFrames) { return inputFrames; }
