/*
 * Takes one processing object through the life of a stream: initialisation, format negotiation,
 * lock, periods of audio, unlock. The constructor initialises the object, and a lock must come
 * before any audio is processed. A successful lock stores the format, and the later calls take
 * their channel counts and rate from it to turn samples into frames and ticks into latency.
 * Results of the object's calls go through Check, except in the destructor.
 */
#include "standin/stream.h"

#include <algorithm>

#include "standin/failure.h"
#include "standin/wav/wav_format.h"

namespace standin {
namespace {

// HNSTIME counts units of 100 ns.
constexpr int64_t kTicksPerSecond = 10'000'000;

// Fills what the three structures share. The size is that of the whole structure, not of its
// header, as the forms differ in length. The pointers are plain and hold no reference, so the
// endpoint and `devices` must outlive the call of Initialize.
template <class Init>
Init CommonInit(Endpoint& endpoint, IMMDeviceCollection* devices) {
  Init init{};
  init.APOInit = {sizeof init, kApoClass};
  init.pAPOEndpointProperties = &endpoint.Store();
  init.pDeviceCollection = devices;
  return init;
}

template <class Init>
void Send(IAudioProcessingObject& object, Init init) {
  Check(object.Initialize(sizeof init, reinterpret_cast<BYTE*>(&init)), "Initialize");
}

// Turns a counter-offer into words.
void Negotiate(IAudioProcessingObject& object, bool input, const UNCOMPRESSEDAUDIOFORMAT& wanted,
               const UNCOMPRESSEDAUDIOFORMAT& opposite) {
  const auto ask = input ? &IAudioProcessingObject::IsInputFormatSupported
                         : &IAudioProcessingObject::IsOutputFormatSupported;
  ComPtr<IAudioMediaType> offer;
  // A counter-offer comes with S_FALSE, which is a success code and so gets past Check; only then
  // is there an offer to compare.
  const HRESULT answer = (object.*ask)(MediaType(opposite).Get(), MediaType(wanted).Get(), offer.Put());
  Check(answer, "negotiating the format");
  if (answer == S_OK) return;
  const uint32_t rate = WholeRate(wanted.fFramesPerSecond);
  // The rate is compared first, so a format with both a wrong rate and a wrong channel count is
  // reported for its rate. If the rates agree, the channel count is named as the cause.
  if (offer->GetAudioFormat()->nSamplesPerSec != rate) {
    throw std::runtime_error(
        "a rate of " + std::to_string(rate) +
        " Hz is not supported (32000, 44100 and 48000 Hz are, and 2 or 4 times the last two)");
  }
  throw std::runtime_error(std::to_string(wanted.dwSamplesPerFrame) + (input ? " input" : " output") +
                           " channels are not supported (1, 2, 4, 6 and 8 are)");
}

}  // namespace

// Only a missing mask is replaced by the usual speakers, 0x3F for 6 channels; a given mask of 0 is
// kept.
UNCOMPRESSEDAUDIOFORMAT FloatFormat(uint32_t rate, uint32_t channels, std::optional<uint32_t> mask) {
  return {kFloatSubtype,
          channels,
          sizeof(float),
          32,
          static_cast<float>(rate),
          mask.value_or(ChannelMask(channels))};
}

ComPtr<IAudioMediaType> MediaType(const UNCOMPRESSEDAUDIOFORMAT& format) {
  ComPtr<IAudioMediaType> type;
  Check(CreateAudioMediaTypeFromUncompressedAudioFormat(&format, type.Put()), "making a media type");
  return type;
}

// m_realTime is queried from m_object in its own initialiser, so m_object must stay declared
// before it.
Stream::Stream(Endpoint& endpoint, InitForm form, const GUID& mode)
    : m_endpoint(endpoint), m_object(endpoint.GetHost().CreateObject()) {
  Initialize(form, mode);
  if (form == InitForm::kThird) SubscribeIfAsked();
}

// Notifications end before the object is unlocked and released. The result of the unlock is
// ignored, since a destructor must not throw.
Stream::~Stream() {
  m_endpoint.GetHost().Unsubscribe(As<IAudioProcessingObjectNotifications>().Get());
  if (m_locked) As<IAudioProcessingObjectConfiguration>()->UnlockForProcess();
}

void Stream::Initialize(InitForm form, const GUID& mode) {
  // The devices on the way to the endpoint come first.
  const auto devices = MakeComObject<DeviceCollection>(
      std::vector<ComPtr<Device>>{MakeComObject<Device>(L"{2}.wave-filter"), &m_endpoint.GetDevice()});
  // The first form has no field for a mode, so `mode` is ignored there. The first two forms are
  // given the effects store, the third a service provider instead.
  if (form == InitForm::kFirst) {
    auto init = CommonInit<APOInitSystemEffects>(m_endpoint, devices.Get());
    init.pAPOSystemEffectsProperties = &m_endpoint.EffectsStore();
    Send(Object(), init);
  } else if (form == InitForm::kSecond) {
    auto init = CommonInit<APOInitSystemEffects2>(m_endpoint, devices.Get());
    init.pAPOSystemEffectsProperties = &m_endpoint.EffectsStore();
    init.AudioProcessingMode = mode;
    Send(Object(), init);
  } else {
    const auto services = MakeComObject<Services>(m_endpoint.GetHost().Queue(), m_endpoint.GetHost().Log());
    auto init = CommonInit<APOInitSystemEffects3>(m_endpoint, devices.Get());
    init.pServiceProvider = services.Get();
    init.AudioProcessingMode = mode;
    Send(Object(), init);
  }
}

void Stream::SubscribeIfAsked() {
  const auto notifications = As<IAudioProcessingObjectNotifications>();
  APO_NOTIFICATION_DESCRIPTOR* descriptors = nullptr;
  DWORD count = 0;
  Check(notifications->GetApoNotificationRegistrationInfo(&descriptors, &count), "asking for notifications");
  // The object allocates the array and the caller frees it; the owner does so even if the loop
  // throws.
  const TaskMemory<APO_NOTIFICATION_DESCRIPTOR[]> owner(descriptors);
  for (const APO_NOTIFICATION_DESCRIPTOR& wish : std::span(descriptors, count)) {
    if (wish.type != APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE) continue;
    IMMDevice* device = wish.audioEndpointPropertyChange.device;
    // Compared before the release below, which gives back the reference that the descriptor holds
    // on its device.
    if (device == &m_endpoint.GetDevice()) m_endpoint.GetHost().Subscribe(notifications.Get());
    device->Release();
  }
}

// Each side is asked with the other as its opposite. A refusal throws before the lock, so the
// stored format and state stay as they were.
void Stream::Lock(const StreamFormat& format) {
  const auto input = FloatFormat(format.rate, format.inputChannels, format.inputMask);
  const auto output = FloatFormat(format.rate, format.outputChannels, format.outputMask);
  Negotiate(Object(), true, input, output);
  Negotiate(Object(), false, output, input);
  LockWithoutAsking(format);
}

void Stream::LockWithoutAsking(const StreamFormat& format) {
  // These hold the media types until LockForProcess returns, as the descriptors carry only plain
  // pointers.
  const auto inputType = MediaType(FloatFormat(format.rate, format.inputChannels, format.inputMask));
  const auto outputType = MediaType(FloatFormat(format.rate, format.outputChannels, format.outputMask));
  // The buffers come with each period, and none is longer than a second.
  APO_CONNECTION_DESCRIPTOR input{APO_CONNECTION_BUFFER_TYPE_EXTERNAL, 0, format.rate, inputType.Get(), 0};
  APO_CONNECTION_DESCRIPTOR output = input;
  output.pFormat = outputType.Get();
  APO_CONNECTION_DESCRIPTOR *inputs = &input, *outputs = &output;
  Check(As<IAudioProcessingObjectConfiguration>()->LockForProcess(1, &inputs, 1, &outputs), "LockForProcess");
  // Stored only once the lock has succeeded, so a failed one leaves no format that the object did
  // not take.
  m_format = format;
  m_locked = true;
}

void Stream::Unlock() {
  // Cleared before the call, so that the destructor does not unlock again if this throws.
  m_locked = false;
  Check(As<IAudioProcessingObjectConfiguration>()->UnlockForProcess(), "UnlockForProcess");
}

APO_BUFFER_FLAGS Stream::ProcessPeriod(std::span<float> input, std::span<float> output,
                                       APO_BUFFER_FLAGS flags) {
  // Counts whole frames only: 961 samples of stereo make 480, and the last sample is left out.
  const auto frames = static_cast<uint32_t>(input.size() / m_format.inputChannels);
  // Widened to size_t so that the product cannot wrap at 32 bits.
  if (!m_locked || output.size() < size_t{frames} * m_format.outputChannels) {
    throw std::logic_error("a period needs a locked object and room for its output");
  }
  APO_CONNECTION_PROPERTY in{reinterpret_cast<uintptr_t>(input.data()), frames, flags, 0};
  // Starts with no frames and an invalid flag, so an object that leaves the output's properties
  // alone is caught by the frame count below, not taken for a success.
  APO_CONNECTION_PROPERTY out{reinterpret_cast<uintptr_t>(output.data()), 0, BUFFER_INVALID, 0};
  APO_CONNECTION_PROPERTY *inputs = &in, *outputs = &out;
  m_realTime->APOProcess(1, &inputs, 1, &outputs);
  if (out.u32ValidFrameCount != frames) throw std::runtime_error("the object changed the frame count");
  return out.u32BufferFlags;
}

std::vector<float> Stream::Process(std::span<const float> input, uint32_t period) {
  if (period == 0) period = DefaultPeriod();
  const size_t inputChannels = m_format.inputChannels, outputChannels = m_format.outputChannels;
  const size_t frames = input.size() / inputChannels;
  // The object is handed a writable address, so it works on a copy and the caller's input stays as
  // it was.
  std::vector<float> writable(input.begin(), input.end()), output(frames * outputChannels);
  for (size_t frame = 0; frame < frames; frame += period) {
    // The last period may be short: 1000 frames in periods of 480 go as 480, 480 and 40.
    const size_t count = std::min<size_t>(period, frames - frame);
    const auto out = std::span(output).subspan(frame * outputChannels, count * outputChannels);
    const auto flags =
        ProcessPeriod(std::span(writable).subspan(frame * inputChannels, count * inputChannels), out);
    // With a silent or invalid flag the samples in the buffer mean nothing, so zeros take their
    // place.
    if (flags != BUFFER_VALID) std::ranges::fill(out, 0.0f);
  }
  return output;
}

uint32_t Stream::LatencyFrames() const {
  HNSTIME ticks = 0;
  Check(m_object->GetLatency(&ticks), "GetLatency");
  // Half a second's ticks are added to round to the nearest frame. At 44100 Hz a frame lasts
  // 226.76 ticks, so a latency of 226 ticks gives 14966600 / 10000000 = 1, where plain division
  // would give 0.
  return static_cast<uint32_t>((ticks * m_format.rate + kTicksPerSecond / 2) / kTicksPerSecond);
}

}  // namespace standin
