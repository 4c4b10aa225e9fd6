// One processing object on an endpoint, driven as the audio engine drives it.
#pragma once

#include <optional>

#include "platform/audio_ids.h"
#include "standin/endpoint.h"

namespace standin {

// APOInitSystemEffects, 2 and 3. Changes reach the object through the device enumerator with the first two,
// and through APO notifications with the third.
enum class InitForm { kFirst, kSecond, kThird };

struct StreamFormat {
  uint32_t rate = 48000;
  uint32_t inputChannels = 2;
  uint32_t outputChannels = 2;
  // The speakers of each side; without one, those that Windows assumes for the channel count.
  std::optional<uint32_t> inputMask = {};
  std::optional<uint32_t> outputMask = {};
};

UNCOMPRESSEDAUDIOFORMAT FloatFormat(uint32_t rate, uint32_t channels, std::optional<uint32_t> mask = {});
ComPtr<IAudioMediaType> MediaType(const UNCOMPRESSEDAUDIOFORMAT& format);

// Whatever the object refuses is thrown as a std::runtime_error.
class Stream {
 public:
  // Creates and initialises the object.
  explicit Stream(Endpoint& endpoint, InitForm form = InitForm::kThird,
                  const GUID& mode = AUDIO_SIGNALPROCESSINGMODE_DEFAULT);
  ~Stream();

  // Asks whether the object takes the formats, then locks it.
  void Lock(const StreamFormat& format = {});
  void LockWithoutAsking(const StreamFormat& format);
  void Unlock();

  // One call of APOProcess. Returns the output's flags and leaves its samples as the object wrote them.
  APO_BUFFER_FLAGS ProcessPeriod(std::span<float> input, std::span<float> output,
                                 APO_BUFFER_FLAGS flags = BUFFER_VALID);
  // Interleaved audio, in periods of `period` frames; 0 stands for 10 ms.
  std::vector<float> Process(std::span<const float> input, uint32_t period = 0);

  const StreamFormat& Format() const { return m_format; }
  uint32_t DefaultPeriod() const { return m_format.rate / 100; }
  uint32_t LatencyFrames() const;

  IAudioProcessingObject& Object() const { return *m_object.Get(); }
  template <class Interface>
  ComPtr<Interface> As() const {
    return m_object.As<Interface>();
  }

 private:
  void Initialize(InitForm form, const GUID& mode);
  void SubscribeIfAsked();

  Endpoint& m_endpoint;
  const ComPtr<IAudioProcessingObject> m_object;
  const ComPtr<IAudioProcessingObjectRT> m_realTime = As<IAudioProcessingObjectRT>();
  StreamFormat m_format;
  bool m_locked = false;
};

}  // namespace standin
