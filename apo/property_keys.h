// Every property key of this product; docs/properties.md describes their values.
#pragma once

#include <windows.h>

#include "apo/hux_parameters.h"
#include "utils/property.h"

// The endpoint's standard keys, PKEY_AudioEndpoint_*.
#include <mmdeviceapi.h>

inline constexpr GUID HuxParameterSet = {
    0xF112024A, 0xFE30, 0x42A8, {0x80, 0xAB, 0x8D, 0xD8, 0x25, 0xA0, 0x6F, 0x78}};
inline constexpr GUID kFormFactorKeySet = {
    0xDD0DF94B, 0x53A2, 0x4A92, {0x85, 0x4E, 0x91, 0xF4, 0x2E, 0x28, 0xFD, 0x7B}};
inline constexpr GUID kBypassKeySet = {
    0x0C5E4949, 0x7A67, 0x4B9E, {0x90, 0x69, 0x1D, 0x62, 0x59, 0x68, 0x24, 0x36}};
inline constexpr GUID kSpatialKeySet = {
    0xDC827E12, 0x807B, 0x4FBB, {0x8E, 0x3C, 0x6C, 0x62, 0x98, 0x1D, 0xD3, 0xC9}};
inline constexpr GUID kAudioSharingKeySet = {
    0x13CA8E4C, 0x3FE2, 0x4285, {0xAB, 0xC9, 0x53, 0xAF, 0x36, 0xD8, 0xF8, 0xF3}};

constexpr PROPERTYKEY HuxKey(HuxPid pid) { return {HuxParameterSet, static_cast<DWORD>(pid)}; }

inline constexpr PROPERTYKEY PKEY_HUX2_FormFactorOverride = {kFormFactorKeySet, 0};
inline constexpr PROPERTYKEY PKEY_HUX2_BypassFlag = {kBypassKeySet, 3201};
inline constexpr PROPERTYKEY PKEY_HUX2_MaxInstances = {kBypassKeySet, 3203};

// Non-zero suspends audio sharing.
inline constexpr PROPERTYKEY kSpatialEnableKey = {kSpatialKeySet, 0};
// Non-zero keeps stereo input in the plain stereo output mode.
inline constexpr PROPERTYKEY kStereoInputSwitchKey = {kSpatialKeySet, 1};

inline constexpr PROPERTYKEY kAudioSharingEnableKey = {kAudioSharingKeySet, 0};
// Milliseconds by which the endpoint's own output waits for the shared channels, up to the most below.
inline constexpr PROPERTYKEY kAudioSharingLatencyKey = {kAudioSharingKeySet, 2};
inline constexpr int32_t kMaxAudioSharingLatencyMs = 800;
