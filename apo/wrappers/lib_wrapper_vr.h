// The wrapper that talks to the engine.
#pragma once

#include <string>

#include "apo/wrappers/lib_wrapper_mivo2.h"

// Keeps the engine's state together with the data it is set up from. Loading the tuning fills part
// of m_initInfo, and the records behind it stay in m_phrtfBuffer.
class LibWrapperVr : public LibWrapperMivo2 {
 public:
  LibWrapperVr() = default;
  ~LibWrapperVr() override;

  // Null until the member is set. The rows of the parameter table ask for the state at each call,
  // so they follow the member when it changes.
  mivo_vr_state_s* GetLibraryState() const override { return m_libraryState; }
  const ParameterTable& GetParameterTable() const override;
  const SampleRateTable& GetSampleRateTable() const override;

  bool InitLibrary(ApoInfo* info) override;
  void CloseLibrary() override;
  uint32_t GetLibraryDelayFrames() const override;

  void UpdatePropertyKeys(const PROPERTYKEY* key, IPropertyStore* store) override;
  void HandleRealTimeParams(const RealTimeParamsData* params) override;

  // Picks one of the module's tuning resources and gives its text.
  HRESULT GetDefaultHeadphoneTuningResource(uint32_t sampleRate, uint32_t formFactor,
                                            std::string& text) const;

 protected:
  void HoldLibraryChanges(bool hold) override;
  void SetOutputMode(uint32_t mode, uint32_t channels, const int32_t* matrix) override;

 private:
  void ProcessAudioInLib(const mivo_vr_pcm_buffer_s* input, const mivo_vr_pcm_buffer_s* output) override;
  void ClearLibraryHistories() override;

  void SetAudioOptimizerBands(uint32_t count, const uint32_t* frequencies,
                              const int32_t* const* gains) override;
  void SetGraphicEqualizerBands(uint32_t count, const uint32_t* frequencies, const int32_t* gains) override;
  void SetIeqBands(uint32_t count, const uint32_t* frequencies, const int32_t* targets) override;
  void SetRegulatorTuning(uint32_t count, const uint32_t* frequencies, const int32_t* low,
                          const int32_t* high, const uint32_t* isolated) override;
  uint32_t GetOutputModeChannelCount(uint32_t mode) const override;
  uint32_t GetServedChannelCount(uint32_t mode, uint32_t channels, const int32_t* matrix) const override;

  void ReadInitParameters();
  // Reads the sample rate and form factor from m_apoInfo, so both must be known by then. It
  // fetches the text first and parses it second, and false means that m_initInfo's tuning was not
  // changed.
  bool LoadDefaultTuning();
  // Sets the two tuning fields of m_initInfo as its last step, once the whole text has been parsed
  // and loaded.
  HRESULT SetDefaultHeadphoneTunings(const std::string& text);
  bool BuildEngine();
  void SetStartingValues();

  void UpdateVirtualizerConfig(IPropertyStore* store);
  void UpdateSpeakerInterval(IPropertyStore* store);

  // Starts zeroed, so the tuning fields are empty until SetDefaultHeadphoneTunings succeeds.
  mivo_vr_init_info_s m_initInfo = {};
  mivo_vr_state_s* m_libraryState = nullptr;
  void* m_phrtfBuffer = nullptr;  // holds the tuning records that m_initInfo points to
  // A plain bool with no lock, which is why it has to stay with one thread.
  bool m_refused = false;         // the real-time thread's: prepare refused the last block
};
