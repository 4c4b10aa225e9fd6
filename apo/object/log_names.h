// Readable names for the GUIDs and enumerations of Windows that log records may show.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Of a processing mode, an effect type or a format subtype; any other GUID comes in its registry form.
std::wstring GuidToName(GUID guid);

// Each gives the constant's name without its prefix, or an unknown value in decimal.
std::wstring ApoNotificationTypeToString(uint32_t value);
std::wstring PropertyStoreTypeToString(uint32_t value);
std::wstring DxgiFormatToString(uint32_t value);
std::wstring MfNominalRangeToString(uint32_t value);
std::wstring MftMessageTypeToString(uint32_t value);
std::wstring MfVideoPrimariesToString(uint32_t value);
std::wstring MfVideoTransferFunctionToString(uint32_t value);
