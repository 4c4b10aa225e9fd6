// Every interface that the audio engine calls, and the state they share. The methods are spread over the
// apo_base_*.cpp files by topic.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "apo/apo_info.h"
#include "apo/object/velmar_interfaces.h"
#include "apo/portable/bypass_fader.h"
#include "apo/portable/mpsc_queue.h"
#include "apo/wrappers/lib_wrapper_base.h"
#include "platform/apo_interfaces.h"
#include "platform/audio_ids.h"
#include "platform/recursive_mutex.h"

// Threads: the engine's control threads call everything but the following. APOProcess runs on its real-time
// thread and takes no lock. Property changes come on the MMDevice API's threads, which hand them to a
// worker, or, after the third init form, through HandleNotification.
class CApoBase : public IAudioProcessingObject,
                 public IAudioProcessingObjectRT,
                 public IAudioProcessingObjectConfiguration,
                 public IAudioSystemEffects3,
                 public IMMNotificationClient,
                 public IVelmarApoType,
                 public IVelmarApoSampleRate,
                 public IAudioProcessingObjectNotifications {
 public:
  // IAudioProcessingObject
  STDMETHODIMP Reset() override;
  STDMETHODIMP GetLatency(HNSTIME* latency) override;
  STDMETHODIMP GetRegistrationProperties(APO_REG_PROPERTIES** properties) override;
  STDMETHODIMP Initialize(UINT32 size, BYTE* data) override;
  STDMETHODIMP IsInputFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                      IAudioMediaType** supported) override;
  STDMETHODIMP IsOutputFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                       IAudioMediaType** supported) override;
  STDMETHODIMP GetInputChannelCount(UINT32* count) override;

  // IAudioProcessingObjectRT
  STDMETHODIMP_(void)
  APOProcess(UINT32 inputCount, APO_CONNECTION_PROPERTY** inputs, UINT32 outputCount,
             APO_CONNECTION_PROPERTY** outputs) override;
  STDMETHODIMP_(UINT32) CalcInputFrames(UINT32 outputFrames) override;
  STDMETHODIMP_(UINT32) CalcOutputFrames(UINT32 inputFrames) override;

  // IAudioProcessingObjectConfiguration. The derived class unlocks before it locks again or is destroyed.
  STDMETHODIMP LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs, UINT32 outputCount,
                              APO_CONNECTION_DESCRIPTOR** outputs) override;
  STDMETHODIMP UnlockForProcess() override;

  // IAudioSystemEffects3. Here the controllable list only keeps the event; the derived class fills it.
  STDMETHODIMP GetEffectsList(GUID** ids, UINT* count, HANDLE changed) override;
  STDMETHODIMP GetControllableSystemEffectsList(AUDIO_SYSTEMEFFECT** effects, UINT* count,
                                                HANDLE changed) override;
  STDMETHODIMP SetAudioSystemEffectState(GUID id, AUDIO_SYSTEMEFFECT_STATE state) override;

  // IMMNotificationClient
  STDMETHODIMP OnDeviceStateChanged(LPCWSTR deviceId, DWORD state) override;
  STDMETHODIMP OnDeviceAdded(LPCWSTR deviceId) override;
  STDMETHODIMP OnDeviceRemoved(LPCWSTR deviceId) override;
  STDMETHODIMP OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) override;
  STDMETHODIMP OnPropertyValueChanged(LPCWSTR deviceId, const PROPERTYKEY key) override;

  // IVelmarApoType and IVelmarApoSampleRate
  STDMETHODIMP SetType(APO_TYPE type) override;
  STDMETHODIMP GetType(APO_TYPE* type) override;
  STDMETHODIMP GetSupportedSampleRates(FLOAT32** rates, UINT32* count) override;

  // IAudioProcessingObjectNotifications
  STDMETHODIMP GetApoNotificationRegistrationInfo(APO_NOTIFICATION_DESCRIPTOR** descriptors,
                                                  DWORD* count) override;
  STDMETHODIMP_(void) HandleNotification(APO_NOTIFICATION* notification) override;

 protected:
  explicit CApoBase(uint64_t loggerKeyword);
  virtual ~CApoBase();

  virtual const APO_REG_PROPERTIES* GetApoRegProperties() const = 0;
  virtual bool IsBypassProcessingMode() const;
  // Decided once per lock: the audio passes without delay or crossfade.
  virtual bool CheckInitBypassFlag();
  // May change while audio runs, and is crossfaded.
  virtual bool CheckRuntimeBypassFlag();
  // Applies one key, or all the library's keys if `key` is null.
  virtual void UpdatePropertyKeys(const PROPERTYKEY* key, IPropertyStore* store);
  virtual bool IsEffectStatePropertyKey(const PROPERTYKEY* key) const;
  // A product whose device can do the processing itself answers S_OK if it does.
  virtual HRESULT VelmarModuleExist(IMMDeviceCollection* collection, UINT32 deviceIndex,
                                    UINT32 connectorIndex);

  // An entry of the effects list, which is off during any bypass by mode or key. The first is on if `key` is
  // null, or while the endpoint has a value for it that `isOn` accepts.
  static bool IsNonZero(int32_t value) { return value != 0; }
  AUDIO_SYSTEMEFFECT QueryAudioEffect(const GUID& id, const PROPERTYKEY* key,
                                      bool (*isOn)(int32_t) = IsNonZero);
  AUDIO_SYSTEMEFFECT FillAudioEffect(const GUID& id, bool on);

  // To the audio engine's logging service, if it has one.
  template <typename... Args>
  void LogToService(const wchar_t* format, Args... args) const {
    if (m_loggingService) m_loggingService->ApoLog(APO_LOG_LEVEL_INFO, format, args...);
  }

  Util::ILogger* const m_logger;
  LibWrapperBase* m_wrapper = nullptr;  // set, with the arena of m_info, by the class that holds both
  ApoInfo m_info;
  std::wstring m_endpointGuid;  // in upper case; empty if the endpoint has none
  bool m_capx = false;          // initialised with the third form
  DWORD m_rtWorkQueue = 0;
  // Keeps HandleNotification away from a library that is being built or closed. Neither the worker nor the
  // MMDevice API's callbacks may take it: the unlock waits for them while it holds it.
  RecursiveMutex m_mutex;

 private:
  template <typename Init>
  void TakeModeAndDevice(const Init& init);
  void TakeServices(IServiceProvider* provider);
  static HRESULT ReadEndpointGuid(IPropertyStore& store, std::wstring& guid);
  void ReadFormFactor();

  HRESULT IsFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                            IAudioMediaType** supported);
  bool AmendFormat(UNCOMPRESSEDAUDIOFORMAT& format, const UNCOMPRESSEDAUDIOFORMAT& opposite) const;

  void APOProcessImpl(UINT32 inputCount, APO_CONNECTION_PROPERTY** inputs, UINT32 outputCount,
                      APO_CONNECTION_PROPERTY** outputs);

  static bool IsDisableSysFxKey(const PROPERTYKEY* key);
  void UpdateBypassFlag();
  void SignalEffectsChange();

  void StartPropertyDelivery();
  void StopPropertyDelivery();
  void NotificationWorkerLoop();
  HRESULT CreateEnumerator(ComPtr<IMMDeviceEnumerator>& enumerator) const;
  ComPtr<IMMDeviceEnumerator> RegisteredEnumerator();
  HRESULT RegisterEndpointNotification();
  HRESULT UnregisterEndpointNotification();
  HRESULT GetEndpointGuid(LPCWSTR deviceId, std::wstring& guid);

  // For a message that ends in "[0x%.8x]%s". Returns `result`.
  HRESULT LogFailure(HRESULT result, const LogFormat& message) const;

  // Fixed by Initialize.
  GUID m_processingMode = AUDIO_SIGNALPROCESSINGMODE_DEFAULT;
  bool m_dspModule = false;
  ComPtr<IPropertyStore> m_effectsStore;
  ComPtr<IMMDevice> m_device;
  ComPtr<IAudioProcessingObjectLoggingService> m_loggingService;

  APO_TYPE m_apoType = eEFX;

  // Reading the stores and setting the target is one step, or the slower of two threads would win.
  std::mutex m_bypassMutex;
  std::atomic<bool> m_initBypass = false;
  std::atomic<uint32_t> m_runtimeBypass = 0;  // the last value of PKEY_AudioEndpoint_Disable_SysFx

  // A callback may still be running when these two are replaced.
  std::mutex m_callbackMutex;
  KernelHandle m_effectsEvent;
  ComPtr<IMMDeviceEnumerator> m_enumerator;

  MpscQueue<PROPERTYKEY> m_changedKeys;
  // Lives as long as the object, for the same reason.
  const KernelHandle m_workerEvent{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::atomic<bool> m_workerStop = false;
  std::thread m_worker;
  std::mutex m_wrapperKeysMutex;  // the wrapper takes one update at a time, and both roads may be in use

  void PrepareFader();
  // The dry delay's memory for the locked period, when the fader's own line is too short.
  float* TakeFaderStorage(uint32_t frames, uint32_t channels);

  BypassFader m_fader;
  std::unique_ptr<float[]> m_faderStorageOnHeap;  // for a dry delay that neither its line nor the pool holds
};
