// The interfaces between the audio engine and a processing object, which MinGW-w64 does not declare.
// The order of the methods is binding, and none may gain a virtual destructor: it would take two slots.
#pragma once

#include "platform/apo_records.h"
#include "platform/realtime.h"

using HNSTIME = LONGLONG;  // units of 100 ns

inline constexpr HRESULT APOERR_FORMAT_NOT_SUPPORTED = static_cast<HRESULT>(0x887D0003);
#ifndef AUDCLNT_E_EFFECT_STATE_READ_ONLY
inline constexpr HRESULT AUDCLNT_E_EFFECT_STATE_READ_ONLY = static_cast<HRESULT>(0x88890042);
#endif

// ---- What the object offers ----

struct IAudioProcessingObject : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLatency(HNSTIME* latency) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRegistrationProperties(APO_REG_PROPERTIES** properties) = 0;
  virtual HRESULT STDMETHODCALLTYPE Initialize(UINT32 size, BYTE* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsInputFormatSupported(IAudioMediaType* opposite,
                                                           IAudioMediaType* requested,
                                                           IAudioMediaType** supported) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsOutputFormatSupported(IAudioMediaType* opposite,
                                                            IAudioMediaType* requested,
                                                            IAudioMediaType** supported) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputChannelCount(UINT32* count) = 0;
};
__CRT_UUID_DECL(IAudioProcessingObject, 0xFD7F2B29, 0x24D0, 0x4B5C, 0xB1, 0x77, 0x59, 0x2C, 0x39, 0xF9, 0xCA,
                0x10)

struct IAudioProcessingObjectRT : IUnknown {
  virtual void STDMETHODCALLTYPE APOProcess(UINT32 inputCount, APO_CONNECTION_PROPERTY** inputs,
                                            UINT32 outputCount, APO_CONNECTION_PROPERTY** outputs) = 0;
  virtual UINT32 STDMETHODCALLTYPE CalcInputFrames(UINT32 outputFrames) = 0;
  virtual UINT32 STDMETHODCALLTYPE CalcOutputFrames(UINT32 inputFrames) = 0;
};
__CRT_UUID_DECL(IAudioProcessingObjectRT, 0x9E1D6A6D, 0xDDBC, 0x4E95, 0xA4, 0xC7, 0xAD, 0x64, 0xBA, 0x37,
                0x84, 0x6C)

struct IAudioProcessingObjectConfiguration : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs,
                                                   UINT32 outputCount,
                                                   APO_CONNECTION_DESCRIPTOR** outputs) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockForProcess() = 0;
};
__CRT_UUID_DECL(IAudioProcessingObjectConfiguration, 0x0E5ED805, 0xABA6, 0x49C3, 0x8F, 0x9A, 0x2B, 0x8C, 0x88,
                0x9C, 0x4F, 0xA8)

struct IAudioSystemEffects : IUnknown {};
__CRT_UUID_DECL(IAudioSystemEffects, 0x5FA00F27, 0xADD6, 0x499A, 0x8A, 0x9D, 0x6B, 0x98, 0x52, 0x1F, 0xA7,
                0x5B)

// The object sets `changed` whenever a list that it gave is out of date.
struct IAudioSystemEffects2 : IAudioSystemEffects {
  virtual HRESULT STDMETHODCALLTYPE GetEffectsList(GUID** ids, UINT* count, HANDLE changed) = 0;
};
__CRT_UUID_DECL(IAudioSystemEffects2, 0xBAFE99D2, 0x7436, 0x44CE, 0x9E, 0x0E, 0x4D, 0x89, 0xAF, 0xBF, 0xFF,
                0x56)

struct IAudioSystemEffects3 : IAudioSystemEffects2 {
  virtual HRESULT STDMETHODCALLTYPE GetControllableSystemEffectsList(AUDIO_SYSTEMEFFECT** effects,
                                                                     UINT* count, HANDLE changed) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAudioSystemEffectState(GUID id, AUDIO_SYSTEMEFFECT_STATE state) = 0;
};
__CRT_UUID_DECL(IAudioSystemEffects3, 0xC58B31CD, 0xFC6A, 0x4255, 0xBC, 0x1F, 0xAD, 0x29, 0xBB, 0x0A, 0x4A,
                0x17)

struct IAudioProcessingObjectNotifications : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  GetApoNotificationRegistrationInfo(APO_NOTIFICATION_DESCRIPTOR** descriptors, DWORD* count) = 0;
  virtual void STDMETHODCALLTYPE HandleNotification(APO_NOTIFICATION* notification) = 0;
};
__CRT_UUID_DECL(IAudioProcessingObjectNotifications, 0x56B0C76F, 0x02FD, 0x4B21, 0xA5, 0x2E, 0x9F, 0x82, 0x19,
                0xFC, 0x86, 0xE4)

// ---- What the engine offers through the service provider of APOInitSystemEffects3 ----

inline constexpr GUID SID_AudioProcessingObjectRTQueue = {
    0x458C1A1F, 0x6899, 0x4C12, {0x99, 0xAC, 0xE2, 0xE6, 0xAC, 0x25, 0x31, 0x04}};

struct IAudioProcessingObjectRTQueueService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRealTimeWorkQueue(DWORD* queue) = 0;
};
__CRT_UUID_DECL(IAudioProcessingObjectRTQueueService, 0xACD65E2F, 0x955B, 0x4B57, 0xB9, 0xBF, 0xAC, 0x29,
                0x7B, 0xB7, 0x52, 0xC9)

inline constexpr GUID SID_AudioProcessingObjectLoggingService = {
    0x8B8008AF, 0x09F9, 0x456E, {0xA1, 0x73, 0xBD, 0xB5, 0x84, 0x99, 0xBC, 0xE7}};

enum APO_LOG_LEVEL : INT32 {
  APO_LOG_LEVEL_ALWAYS = 0,
  APO_LOG_LEVEL_CRITICAL = 1,
  APO_LOG_LEVEL_ERROR = 2,
  APO_LOG_LEVEL_WARNING = 3,
  APO_LOG_LEVEL_INFO = 4,
  APO_LOG_LEVEL_VERBOSE = 5,
};

struct IAudioProcessingObjectLoggingService : IUnknown {
  virtual void ApoLog(APO_LOG_LEVEL level, LPCWSTR format, ...) = 0;
};
__CRT_UUID_DECL(IAudioProcessingObjectLoggingService, 0x698F0107, 0x1745, 0x4708, 0x95, 0xA5, 0xD8, 0x44,
                0x78, 0xA6, 0x2A, 0x65)
