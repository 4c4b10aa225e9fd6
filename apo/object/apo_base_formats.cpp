// Format negotiation, and the other questions that the audio engine asks before it locks.
#include "apo/object/apo_base.h"

namespace {

// Answers the audio engine's questions about formats, rates, channels and delay. Both directions
// of the negotiation go through IsFormatSupported, which reads the two formats and lets
// AmendFormat bend the requested one to what the object takes. S_OK returns the request itself,
// S_FALSE a newly made counter-proposal. The wrapper's rate table limits the negotiation and also
// fills GetSupportedSampleRates, so m_wrapper must be set before either is called.
constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint32_t kPreferredRate = 48000;
constexpr DWORD kStereoMask = 0x3;

// Other counts, such as 3, 5 or 7, are answered with a stereo proposal in AmendFormat.
bool IsSupportedChannelCount(DWORD count) {
  return count == 1 || count == 2 || count == 4 || count == 6 || count == 8;
}

void LogFormatOf(Util::ILogger* logger, IAudioMediaType* type, const LogFormat& message) {
  // Either the type or its wave format may be null; then nothing is logged.
  if (const WAVEFORMATEX* wave = type ? type->GetAudioFormat() : nullptr) {
    Log(logger, LogLevel::kInfo, message, wave->nChannels, wave->nSamplesPerSec);
  }
}

}  // namespace

HRESULT CApoBase::IsInputFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                         IAudioMediaType** supported) {
  ScopeTrace trace(m_logger);
  LogToService(L"IsInputFormatSupported()");
  return IsFormatSupported(opposite, requested, supported);
}

HRESULT CApoBase::IsOutputFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                          IAudioMediaType** supported) {
  ScopeTrace trace(m_logger);
  LogToService(L"IsOutputFormatSupported()");
  return IsFormatSupported(opposite, requested, supported);
}

HRESULT CApoBase::IsFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                    IAudioMediaType** supported) {
  if (!requested || !supported) return E_POINTER;
  LogFormatOf(m_logger, requested, L"Requested audio format: channle count = %d, sample rate = %d");
  LogFormatOf(m_logger, opposite, L"Opposite audio format: channle count = %d, sample rate = %d");

  UNCOMPRESSEDAUDIOFORMAT format;
  if (const HRESULT read = requested->GetUncompressedAudioFormat(&format); FAILED(read)) {
    return LogFailure(read, L"GetUncompressedAudioFormat for requested format failed. [0x%.8x]%s");
  }
  // Refused here, since AmendFormat would otherwise turn a count of zero into a stereo proposal.
  if (format.dwSamplesPerFrame == 0) {
    Log(m_logger, LogLevel::kError, L"Channel count of requested cannot be zero!");
    return E_INVALIDARG;
  }

  // While the other side is undecided, the request is judged on its own.
  UNCOMPRESSEDAUDIOFORMAT otherSide = format;
  const HRESULT read = opposite ? opposite->GetUncompressedAudioFormat(&otherSide) : S_OK;
  if (FAILED(read))
    return LogFailure(read, L"GetUncompressedAudioFormat for opposite format failed. [0x%.8x]%s");

  // AmendFormat stands first because it must run in any case: `format` has to be amended before a
  // media type is made from it. An S_FALSE from the opposite side leads to a proposal even if
  // nothing was changed.
  if (AmendFormat(format, otherSide) || read == S_FALSE) {
    const HRESULT made = CreateAudioMediaTypeFromUncompressedAudioFormat(&format, supported);
    if (FAILED(made))
      return LogFailure(made, L"CreateAudioMediaTypeFromUncompressedAudioFormat failed. [0x%.8x]%s");
    return S_FALSE;
  }
  if (read != S_OK) return APOERR_FORMAT_NOT_SUPPORTED;
  *supported = ComPtr(requested).Detach();
  return S_OK;
}

// Turns `format` into the nearest one that the object takes. True if the request cannot stand as it was.
bool CApoBase::AmendFormat(UNCOMPRESSEDAUDIOFORMAT& format, const UNCOMPRESSEDAUDIOFORMAT& opposite) const {
  bool amended = false;
  // type_identity_t leaves T to be deduced from the field alone, so that literals and sizeof
  // convert to the field's type.
  const auto require = [&amended]<typename T>(T& field, std::type_identity_t<T> value) {
    // The comparison has to come before the assignment, and |= keeps an earlier change on record.
    amended |= field != value;
    field = value;
  };

  // Both sides must run at one rate. Channel counts may differ unless the device does the
  // processing: a stereo request against a 5.1 opposite keeps its two channels.
  require(format.fFramesPerSecond, opposite.fFramesPerSecond);
  if (m_dspModule) require(format.dwSamplesPerFrame, opposite.dwSamplesPerFrame);
  if (!IsSupportedChannelCount(format.dwSamplesPerFrame)) {
    require(format.dwSamplesPerFrame, 2);
    // Set without `require`, because the changed count has already marked the format as amended. A
    // supported count keeps the mask that it came with.
    format.dwChannelMask = kStereoMask;
  }
  const SampleRateTable& rates = m_wrapper->GetSampleRateTable();
  // An empty table sets no limit. This check follows the match with the opposite side and can
  // override it: with 44100 opposite and a table of 48000 and 96000, the proposal is 48000.
  if (!rates.empty() && !rates.contains(WholeRate(format.fFramesPerSecond))) {
    const uint32_t rate = rates.contains(kPreferredRate) ? kPreferredRate : rates.begin()->first;
    require(format.fFramesPerSecond, static_cast<float>(rate));
  }
  // Samples are 32-bit floats in four-byte containers; a 16-bit integer request gets this as the
  // counter-proposal.
  require(format.guidFormatType, kFloatSubtype);
  require(format.dwBytesPerSampleContainer, sizeof(float));
  require(format.dwValidBitsPerSample, 32);
  return amended;
}

// Before the first lock this is the default of 2.
HRESULT CApoBase::GetInputChannelCount(UINT32* count) {
  ScopeTrace trace(m_logger);
  if (!count) return E_POINTER;
  *count = m_info.input_channels;
  return S_OK;
}

// The result is in units of 100 ns. 480 frames at 48000 Hz give 480 * 10,000,000 / 48000 =
// 100,000, which is 10 ms. Multiplying first, in 64 bits, keeps the fraction that dividing first
// would lose. A sample rate of zero gives 0 instead of a division by zero.
HRESULT CApoBase::GetLatency(HNSTIME* latency) {
  ScopeTrace trace(m_logger);
  if (!latency) return E_POINTER;
  // A stream that passes untouched has no delay, whatever an earlier lock had. Otherwise the figure is the
  // delay that the output has now, which a bypass may keep from before a change of the processed path's.
  const uint64_t frames =
      m_dspModule || m_initBypass ? 0 : m_fader.OutputDelayFrames(m_wrapper->GetPathDelayFrames());
  *latency = m_info.sample_rate ? static_cast<HNSTIME>(frames * kTicksPerSecond / m_info.sample_rate) : 0;
  return S_OK;
}

// The caller gets its own copy in task memory and has to free it.
HRESULT CApoBase::GetRegistrationProperties(APO_REG_PROPERTIES** properties) {
  ScopeTrace trace(m_logger);
  if (!properties) return E_POINTER;
  *properties = AllocateTaskMemory<APO_REG_PROPERTIES>(1).release();
  if (!*properties) return E_OUTOFMEMORY;
  **properties = *GetApoRegProperties();
  return S_OK;
}

HRESULT CApoBase::SetType(APO_TYPE type) {
  ScopeTrace trace(m_logger);
  m_apoType = type;
  return S_OK;
}

HRESULT CApoBase::GetType(APO_TYPE* type) {
  ScopeTrace trace(m_logger);
  if (!type) return E_POINTER;
  *type = m_apoType;
  return S_OK;
}

HRESULT CApoBase::GetSupportedSampleRates(FLOAT32** rates, UINT32* count) {
  ScopeTrace trace(m_logger);
  if (!rates || !count) return E_POINTER;
  const SampleRateTable& table = m_wrapper->GetSampleRateTable();
  *count = static_cast<UINT32>(table.size());
  *rates = nullptr;
  // No limit on rates is reported as S_FALSE with a null array and a count of 0, not as an error.
  if (table.empty()) return S_FALSE;
  *rates = AllocateTaskMemory<FLOAT32>(table.size()).release();
  if (!*rates) return E_OUTOFMEMORY;
  FLOAT32* next = *rates;
  for (const auto& [rate, geometry] : table) *next++ = static_cast<FLOAT32>(rate);
  return S_OK;
}
