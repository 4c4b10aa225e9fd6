// What the registry must hold before the audio engine can load the object: the COM class, the type library
// and the APO record, all under HKEY_CLASSES_ROOT.
#pragma once

#include "platform/apo_interfaces.h"

extern const APO_REG_PROPERTIES ApoRegProperties;

// The record under AudioEngine\AudioProcessingObjects.
HRESULT RegisterApo(const APO_REG_PROPERTIES* record);
HRESULT UnregisterApo(const CLSID& clsid);

// Events that RegisterApo sets once it has written a record. They stay the caller's.
HRESULT RegisterApoChangeEvent(HANDLE event);
HRESULT UnregisterApoChangeEvent(HANDLE event);
