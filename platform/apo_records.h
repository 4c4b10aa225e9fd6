// The records that the audio engine and a processing object exchange. Their layout is the engine's, and a
// stand-in built from this same header could not notice a slip, so each is pinned.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>
#include <servprov.h>

#include <cstddef>

#include "platform/media_type.h"

// ---- Initialisation. The three forms are told apart by their size ----

struct APOInitBaseStruct {
  UINT32 cbSize;
  CLSID clsid;
};
static_assert(sizeof(APOInitBaseStruct) == 20);
static_assert(offsetof(APOInitBaseStruct, clsid) == 4);

struct APOInitSystemEffects {
  APOInitBaseStruct APOInit;
  IPropertyStore* pAPOEndpointProperties;
  IPropertyStore* pAPOSystemEffectsProperties;
  void* pReserved;
  IMMDeviceCollection* pDeviceCollection;
};
static_assert(sizeof(APOInitSystemEffects) == 56);
static_assert(offsetof(APOInitSystemEffects, pAPOEndpointProperties) == 24);
static_assert(offsetof(APOInitSystemEffects, pAPOSystemEffectsProperties) == 32);
static_assert(offsetof(APOInitSystemEffects, pDeviceCollection) == 48);

struct APOInitSystemEffects2 {
  APOInitBaseStruct APOInit;
  IPropertyStore* pAPOEndpointProperties;
  IPropertyStore* pAPOSystemEffectsProperties;
  void* pReserved;
  IMMDeviceCollection* pDeviceCollection;
  UINT nSoftwareIoDeviceInCollection;
  UINT nSoftwareIoConnectorIndex;
  GUID AudioProcessingMode;
  BOOL InitializeForDiscoveryOnly;
};
static_assert(sizeof(APOInitSystemEffects2) == 88);
static_assert(offsetof(APOInitSystemEffects2, pAPOEndpointProperties) == 24);
static_assert(offsetof(APOInitSystemEffects2, pAPOSystemEffectsProperties) == 32);
static_assert(offsetof(APOInitSystemEffects2, pDeviceCollection) == 48);
static_assert(offsetof(APOInitSystemEffects2, nSoftwareIoDeviceInCollection) == 56);
static_assert(offsetof(APOInitSystemEffects2, nSoftwareIoConnectorIndex) == 60);
static_assert(offsetof(APOInitSystemEffects2, AudioProcessingMode) == 64);
static_assert(offsetof(APOInitSystemEffects2, InitializeForDiscoveryOnly) == 80);

struct APOInitSystemEffects3 {
  APOInitBaseStruct APOInit;
  IPropertyStore* pAPOEndpointProperties;
  IServiceProvider* pServiceProvider;
  IMMDeviceCollection* pDeviceCollection;
  UINT nSoftwareIoDeviceInCollection;
  UINT nSoftwareIoConnectorIndex;
  GUID AudioProcessingMode;
  BOOL InitializeForDiscoveryOnly;
};
static_assert(sizeof(APOInitSystemEffects3) == 80);
static_assert(offsetof(APOInitSystemEffects3, pAPOEndpointProperties) == 24);
static_assert(offsetof(APOInitSystemEffects3, pServiceProvider) == 32);
static_assert(offsetof(APOInitSystemEffects3, pDeviceCollection) == 40);
static_assert(offsetof(APOInitSystemEffects3, nSoftwareIoDeviceInCollection) == 48);
static_assert(offsetof(APOInitSystemEffects3, nSoftwareIoConnectorIndex) == 52);
static_assert(offsetof(APOInitSystemEffects3, AudioProcessingMode) == 56);
static_assert(offsetof(APOInitSystemEffects3, InitializeForDiscoveryOnly) == 72);

// ---- Connections ----

enum APO_CONNECTION_BUFFER_TYPE : INT32 {
  APO_CONNECTION_BUFFER_TYPE_ALLOCATED = 0,
  APO_CONNECTION_BUFFER_TYPE_EXTERNAL = 1,
  APO_CONNECTION_BUFFER_TYPE_DEPENDANT = 2,
};

struct APO_CONNECTION_DESCRIPTOR {
  APO_CONNECTION_BUFFER_TYPE Type;
  UINT_PTR pBuffer;
  UINT32 u32MaxFrameCount;
  IAudioMediaType* pFormat;
  UINT32 u32Signature;
};
static_assert(sizeof(APO_CONNECTION_DESCRIPTOR) == 40);
static_assert(offsetof(APO_CONNECTION_DESCRIPTOR, pBuffer) == 8);
static_assert(offsetof(APO_CONNECTION_DESCRIPTOR, u32MaxFrameCount) == 16);
static_assert(offsetof(APO_CONNECTION_DESCRIPTOR, pFormat) == 24);
static_assert(offsetof(APO_CONNECTION_DESCRIPTOR, u32Signature) == 32);

// ---- Registration ----

enum APO_FLAG : UINT32 {
  APO_FLAG_NONE = 0,
  APO_FLAG_INPLACE = 1,
  APO_FLAG_SAMPLESPERFRAME_MUST_MATCH = 2,
  APO_FLAG_FRAMESPERSECOND_MUST_MATCH = 4,
  APO_FLAG_BITSPERSAMPLE_MUST_MATCH = 8,
};

struct APO_REG_PROPERTIES {
  CLSID clsid;
  APO_FLAG Flags;
  WCHAR szFriendlyName[256];
  WCHAR szCopyrightInfo[256];
  UINT32 u32MajorVersion;
  UINT32 u32MinorVersion;
  UINT32 u32MinInputConnections;
  UINT32 u32MaxInputConnections;
  UINT32 u32MinOutputConnections;
  UINT32 u32MaxOutputConnections;
  UINT32 u32MaxInstances;
  UINT32 u32NumAPOInterfaces;
  IID iidAPOInterfaceList[1];  // further ids follow the record
};
static_assert(sizeof(APO_REG_PROPERTIES) == 1092);
static_assert(offsetof(APO_REG_PROPERTIES, Flags) == 16);
static_assert(offsetof(APO_REG_PROPERTIES, szFriendlyName) == 20);
static_assert(offsetof(APO_REG_PROPERTIES, szCopyrightInfo) == 532);
static_assert(offsetof(APO_REG_PROPERTIES, u32MajorVersion) == 1044);
static_assert(offsetof(APO_REG_PROPERTIES, u32MinInputConnections) == 1052);
static_assert(offsetof(APO_REG_PROPERTIES, u32MinOutputConnections) == 1060);
static_assert(offsetof(APO_REG_PROPERTIES, u32MaxInstances) == 1068);
static_assert(offsetof(APO_REG_PROPERTIES, u32NumAPOInterfaces) == 1072);
static_assert(offsetof(APO_REG_PROPERTIES, iidAPOInterfaceList) == 1076);

// ---- Effects ----

enum AUDIO_SYSTEMEFFECT_STATE : INT32 {
  AUDIO_SYSTEMEFFECT_STATE_OFF = 0,
  AUDIO_SYSTEMEFFECT_STATE_ON = 1,
};

struct AUDIO_SYSTEMEFFECT {
  GUID id;
  BOOL canSetState;
  AUDIO_SYSTEMEFFECT_STATE state;
};
static_assert(sizeof(AUDIO_SYSTEMEFFECT) == 24);
static_assert(offsetof(AUDIO_SYSTEMEFFECT, canSetState) == 16);
static_assert(offsetof(AUDIO_SYSTEMEFFECT, state) == 20);

// ---- Notifications. Of each union only the member that is used here is spelled out ----

enum APO_NOTIFICATION_TYPE : INT32 {
  APO_NOTIFICATION_TYPE_NONE = 0,
  APO_NOTIFICATION_TYPE_ENDPOINT_VOLUME = 1,
  APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE = 2,
  APO_NOTIFICATION_TYPE_SYSTEM_EFFECTS_PROPERTY_CHANGE = 3,
};

struct AUDIO_ENDPOINT_PROPERTY_CHANGE_APO_NOTIFICATION_DESCRIPTOR {
  IMMDevice* device;
};

struct APO_NOTIFICATION_DESCRIPTOR {
  APO_NOTIFICATION_TYPE type;
  union {
    AUDIO_ENDPOINT_PROPERTY_CHANGE_APO_NOTIFICATION_DESCRIPTOR audioEndpointPropertyChange;
    BYTE largestMember[24];
  };
};
static_assert(sizeof(APO_NOTIFICATION_DESCRIPTOR) == 32);
static_assert(offsetof(APO_NOTIFICATION_DESCRIPTOR, audioEndpointPropertyChange.device) == 8);

struct AUDIO_ENDPOINT_PROPERTY_CHANGE_NOTIFICATION {
  IMMDevice* endpoint;
  IPropertyStore* propertyStore;
  PROPERTYKEY propertyKey;
};

struct APO_NOTIFICATION {
  APO_NOTIFICATION_TYPE type;
  union {
    AUDIO_ENDPOINT_PROPERTY_CHANGE_NOTIFICATION audioEndpointPropertyChange;
  };
};
static_assert(offsetof(APO_NOTIFICATION, audioEndpointPropertyChange.endpoint) == 8);
static_assert(offsetof(APO_NOTIFICATION, audioEndpointPropertyChange.propertyStore) == 16);
static_assert(offsetof(APO_NOTIFICATION, audioEndpointPropertyChange.propertyKey) == 24);
