// What stands between the APO object and a processing library. This base turns the audio engine's periods
// into the library's fixed blocks, and scalar property values into calls of its setters.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "apo/apo_info.h"
#include "apo/portable/audio_processor.h"
#include "apo/portable/real_time_params.h"
#include "engine/mivo_vr.h"
#include "platform/media_type.h"
#include "utils/log.h"
#include "utils/property.h"

class LibWrapperBase;

struct ParameterRow {
  std::function<void(LibWrapperBase*, int32_t)> apply;
  std::wstring format;  // the log row, with one "%d" for the value
};
using ParameterTable = std::map<PropertyKeyValue, ParameterRow>;
using ParameterTableEntry = ParameterTable::value_type;

struct BlockGeometry {
  uint32_t blockFrames;
  uint32_t latencyFrames;  // the library's own; the wrapper adds one block
};
using SampleRateTable = std::map<uint32_t, BlockGeometry>;

// The APO object serialises every call but two: Process, on the real-time thread, and
// HandleRealTimeParams. Both come only between InitLibrary and CloseLibrary.
class LibWrapperBase : public IAudioProcessor {
 public:
  LibWrapperBase(const LibWrapperBase&) = delete;
  LibWrapperBase& operator=(const LibWrapperBase&) = delete;

  // After the input turns silent, the output stays valid until the delayed audio has left.
  void Process(uint32_t inputCount, APO_CONNECTION_PROPERTY** inputs, uint32_t outputCount,
               APO_CONNECTION_PROPERTY** outputs, const float* gains) override;
  // The whole delay of the processed path: latency, the block that is being collected, the library's own
  // further delay and the output delay, as the real-time thread applies them.
  uint32_t DelayFrames() const override;
  // Also ends any switch: what it waits for takes effect now, under the caller's own fade.
  void ResumeAfresh() override;
  bool Settled() const override;
  virtual ~LibWrapperBase() = default;

  // Null unless the library is initialised.
  virtual mivo_vr_state_s* GetLibraryState() const = 0;
  virtual const ParameterTable& GetParameterTable() const = 0;
  virtual const SampleRateTable& GetSampleRateTable() const = 0;

  // All memory comes from the arena of `info`, which may be rewound after CloseLibrary.
  virtual bool InitLibrary(ApoInfo* info) = 0;
  virtual void CloseLibrary() = 0;
  // Null before the first InitLibrary.
  const ApoInfo* GetApoInfo() const { return m_apoInfo; }

  // 0 before the first InitLibrary, and after one that refused the rate.
  virtual uint32_t GetLatencyFrames() const;
  virtual uint32_t GetBlockFrames() const;
  virtual uint32_t GetFadeFrames() const;
  // What the library delays beyond its latency, for as long as it is initialised.
  virtual uint32_t GetLibraryDelayFrames() const { return 0; }
  // The control threads' view of DelayFrames: what it is, or is about to be, after the last key.
  uint32_t GetPathDelayFrames() const;
  // The most that DelayFrames can become while locked.
  uint32_t GetMaxPathDelayFrames() const;

  // A wrapper that does not want the bypass crossfader is told of a bypass through SetBypass.
  virtual bool SupportsCrossfade() const;
  virtual bool SupportsFade() const;
  virtual void SetBypass(bool) {}

  // Applies one key, or all of them if `key` is null. The library must be initialised.
  virtual void UpdatePropertyKeys(const PROPERTYKEY* key, IPropertyStore* store);

  // At lock time, after the keys: the format of the channels that audio sharing publishes.
  virtual void SetAudioFormatToSharedMemory(const UNCOMPRESSEDAUDIOFORMAT*) {}
  virtual void HandleRealTimeParams(const RealTimeParamsData*) {}

 protected:
  LibWrapperBase() = default;

  // The output lags by one block, and by GetOutputDelayFrames.
  virtual void ProcessAudio(float* output, float* input, uint32_t frames);
  virtual void ProcessAudioBlock(float* outputBlock, float* inputBlock) = 0;
  virtual void ProcessAudioInLib(const mivo_vr_pcm_buffer_s* input, const mivo_vr_pcm_buffer_s* output) = 0;

  virtual uint32_t GetMaxOutputDelayFrames() const;
  virtual uint32_t GetOutputDelayFrames() const;
  // The output delay that the last key asked for; the real-time thread takes it over between two blocks.
  virtual uint32_t GetPlannedOutputDelayFrames() const { return GetOutputDelayFrames(); }
  // Clears the library's histories before its next block. The real-time thread.
  virtual void ClearLibraryHistories() {}
  // Takes over what the control threads planned for the next block, unless a switch holds it back. The
  // real-time thread.
  virtual void TakePlannedChanges() {}
  // Holds back what is set in the library from its next block on, or lets it take effect. Any thread.
  virtual void HoldLibraryChanges(bool) {}

  // A change that would be heard as a step is made under a switch, while audio runs: the output fades out,
  // the change takes effect, the path starts afresh, and once its new delay has passed it fades in. Between
  // BeginSwitch and EndSwitch the control thread makes the change. Before the first frame the change is made
  // at once.
  bool BeginSwitch(bool needed);
  void EndSwitch(bool begun);
  // The real-time thread, just after it has read what the control threads planned: whether that may be taken
  // over now, which is once every switch asked for has been served, in whatever phase. Virtual, so that a
  // test can hold the thread just after this read, which must come after the plan's.
  virtual bool MayTakeChanges() const;

  // Looks the stream's rate up and takes its block geometry.
  virtual bool ValidateApoInfo();
  virtual bool AllocBuffer();
  virtual void FreeBuffer();

  // Both log `failure` with the byte count, and return null, when the pool has no room.
  void* AllocFromPool(size_t bytes, const LogFormat& failure);
  float* AllocSilence(size_t samples, const LogFormat& failure);

  // Whether an update of `changed` (null: of every key) has to read `key`.
  static bool Concerns(const PROPERTYKEY* changed, const PROPERTYKEY& key) {
    return !changed || *changed == key;
  }

  ApoInfo* m_apoInfo = nullptr;
  void* m_persistentMemory = nullptr;
  void* m_scratchMemory = nullptr;
  uint32_t m_latencyFrames = 0;
  uint32_t m_blockFrames = 0;
  const uint64_t m_loggerKeyword = kHostLogKeyword;
  Util::ILogger* const m_logger = GetLogger(m_loggerKeyword);

 private:
  enum class SwitchPhase { kSteady, kFadingOut, kMuted, kFadingIn };

  bool AllocDelayBuffer();
  void RestartPathFromNextFrame();
  void FollowOutputDelay();
  void CopyThroughDelayLine(float* output, const float* input, uint32_t frames);
  void SteerSwitch();
  void ServeSwitchRequests();
  void RestartPathFromCollectedBlock();
  void ApplySwitchGain(float* output, uint32_t frames);

  float* m_inBuffer = nullptr;   // the block being collected
  float* m_outBuffer = nullptr;  // the block before it, processed
  uint32_t m_fillFrames = 0;
  uint32_t m_silentFrames = 0;  // marked valid since the input turned silent

  float* m_delayBuffer = nullptr;
  std::unique_ptr<float[]> m_delayBufferOnHeap;  // when the pool cannot hold it
  uint32_t m_delayFrames = 0;                    // the ring's present length
  uint32_t m_delayPosition = 0;
  bool m_delayFilled = false;

  std::atomic<bool> m_streaming = false;       // the real-time thread has processed since the lock
  std::atomic<uint32_t> m_switchRequests = 0;  // by the control threads
  uint32_t m_switchesServed = 0;               // the real-time thread's, like the rest
  SwitchPhase m_switchPhase = SwitchPhase::kSteady;
  uint32_t m_switchFrames = 0;  // into the present phase
  float m_switchGain = 1;
};
