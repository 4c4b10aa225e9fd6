// Adds to the wrapper the engine's channel layouts and audio sharing (lib_wrapper_mivo2.cpp) and the
// record-valued property keys (lib_wrapper_mivo2_properties.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include "apo/portable/property_records.h"
#include "apo/wrappers/lib_wrapper_base.h"
#include "utils/shared_memory/shared_memory_controller_audio.h"

class LibWrapperMivo2 : public LibWrapperBase {
 public:
  void UpdatePropertyKeys(const PROPERTYKEY* key, IPropertyStore* store) override;
  // Creates the block if audio sharing is active. It then stays open as long as this object.
  void SetAudioFormatToSharedMemory(const UNCOMPRESSEDAUDIOFORMAT* format) override;

 protected:
  // The engine's setters for records. Each does nothing if an array that it needs is null.
  static constexpr uint32_t kOptimizerChannels = 8;
  virtual void SetAudioOptimizerBands(uint32_t count, const uint32_t* frequencies,
                                      const int32_t* const* gains) = 0;
  virtual void SetGraphicEqualizerBands(uint32_t count, const uint32_t* frequencies,
                                        const int32_t* gains) = 0;
  virtual void SetIeqBands(uint32_t count, const uint32_t* frequencies, const int32_t* targets) = 0;
  virtual void SetRegulatorTuning(uint32_t count, const uint32_t* frequencies, const int32_t* low,
                                  const int32_t* high, const uint32_t* isolated) = 0;
  virtual uint32_t GetOutputModeChannelCount(uint32_t mode) const = 0;
  // The channels that the library would render with this mode and matrix, 0 if it refuses them.
  virtual uint32_t GetServedChannelCount(uint32_t mode, uint32_t channels, const int32_t* matrix) const = 0;
  // `matrix` is null or has `channels` gains for each channel of the mode.
  virtual void SetOutputMode(uint32_t mode, uint32_t channels, const int32_t* matrix) = 0;

  void ProcessAudioBlock(float* outputBlock, float* inputBlock) override;
  void TakePlannedChanges() override;
  uint32_t GetMaxOutputDelayFrames() const override;
  uint32_t GetOutputDelayFrames() const override;
  uint32_t GetPlannedOutputDelayFrames() const override;
  bool ValidateApoInfo() override;
  bool AllocBuffer() override;
  void FreeBuffer() override;

 private:
  // The most that the engine reads, and that a mix matrix can feed.
  static constexpr uint32_t kMaxChannels = 10;

  // All that the real-time thread knows of the audio-sharing settings. It reads them once per block.
  struct alignas(8) SharingPlan {
    uint32_t extraChannels;  // 0 unless audio sharing is active
    uint32_t delayFrames;

    bool operator==(const SharingPlan&) const = default;
  };

  // The control threads' view: what the engine is to render.
  uint32_t GetProcessingChannelCount() const;
  bool IsAudioSharingActive() const;
  SharingPlan PlannedSharing() const;
  void PublishSharingPlan();

  mivo_vr_pcm_buffer_s DescribeInput(float* inputBlock, void** pointers) const;
  void ProcessSharedBlock(float* outputBlock, const mivo_vr_pcm_buffer_s& input);
  void ShareExtraChannels(const SharedMemoryControllerAudio::ChannelSet& excluded);
  bool AnnounceSharedFormat();

  void UpdateAudioOptimizer(IPropertyStore* store);
  void UpdateGraphicEqualizer(IPropertyStore* store);
  void UpdateIeq(IPropertyStore* store);
  void UpdateRegulator(IPropertyStore* store);
  void UpdateAudioSharingLatency(IPropertyStore* store);
  void UpdateOutputMode(IPropertyStore* store);
  OutputModeRecord ReadOutputModeKeys(IPropertyStore* store);
  bool Serves(const OutputModeRecord& record, uint32_t channels) const;
  OutputModeRecord DefaultOutputMode(uint32_t mode, uint32_t channels) const;

  // The control threads' own.
  bool m_audioSharingEnabled = false;
  uint32_t m_spatialEnable = 0;
  uint32_t m_audioSharingLatencyMs = 0;
  bool m_modeServed = true;  // the library renders the output mode that was set last

  std::atomic<SharingPlan> m_sharingPlan = SharingPlan{};
  static_assert(decltype(m_sharingPlan)::is_always_lock_free);

  // The real-time thread's own, between lock and unlock.
  SharingPlan m_blockPlan = {};
  float* m_emptyBuffer = nullptr;         // the centre and LFE of four-channel input
  float* m_intermediate_audio = nullptr;  // what the engine renders for sharing
  UNCOMPRESSEDAUDIOFORMAT m_sharedFormat = {};
  bool m_sharedFormatAnnounced = false;
  Util::ILogger* const m_sharingLogger = GetLogger(kAudioSharingLogKeyword);
  SharedMemoryControllerAudio m_sharedMemoryAudio{m_sharingLogger};
};
