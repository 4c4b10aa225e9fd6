/*
 * Turns GUIDs and enumeration values into text by two kinds of lookup. GUIDs are searched for in
 * one table that macros fill. Enumeration values go through NameOf, which counts along strings of
 * names, so each public function for them supplies just its strings and their starting values. A
 * value without a name is no error but is written out as a GUID or a number. All tables are
 * constant and each result is a new string, so the functions can be called in any order.
 */
#include "apo/object/log_names.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "platform/audio_ids.h"
#include "platform/media_type.h"
#include "utils/format.h"

namespace {

struct NamedGuid {
  GUID guid;
  const wchar_t* name;
};

// #name yields a narrow literal, and the L"" before it makes the joined literal wide. MODE(RAW)
// becomes {AUDIO_SIGNALPROCESSINGMODE_RAW, L"RAW"}, so the log shows exactly the constant's
// ending.
#define MODE(name) \
  { AUDIO_SIGNALPROCESSINGMODE_##name, L"" #name }
#define EFFECT(name) \
  { AUDIO_EFFECT_TYPE_##name, L"" #name }
// Subtypes are built from the format tag, so that SUBTYPE(PCM) matches the GUID which
// FormatSubtype makes of WAVE_FORMAT_PCM.
#define SUBTYPE(name) \
  { FormatSubtype(WAVE_FORMAT_##name), L"" #name }
// Searched from the top, and the first match wins. The entry for WAVE_FORMAT_UNKNOWN is written
// out because its text differs from the constant's name.
constexpr NamedGuid kNamedGuids[] = {
    MODE(DEFAULT),
    MODE(RAW),
    MODE(COMMUNICATIONS),
    MODE(SPEECH),
    MODE(NOTIFICATION),
    MODE(MEDIA),
    MODE(MOVIE),
    EFFECT(ACOUSTIC_ECHO_CANCELLATION),
    EFFECT(NOISE_SUPPRESSION),
    EFFECT(AUTOMATIC_GAIN_CONTROL),
    EFFECT(BEAMFORMING),
    EFFECT(CONSTANT_TONE_REMOVAL),
    EFFECT(EQUALIZER),
    EFFECT(LOUDNESS_EQUALIZER),
    EFFECT(BASS_BOOST),
    EFFECT(VIRTUAL_SURROUND),
    EFFECT(VIRTUAL_HEADPHONES),
    EFFECT(SPEAKER_FILL),
    EFFECT(ROOM_CORRECTION),
    EFFECT(BASS_MANAGEMENT),
    EFFECT(ENVIRONMENTAL_EFFECTS),
    EFFECT(SPEAKER_PROTECTION),
    EFFECT(SPEAKER_COMPENSATION),
    EFFECT(DYNAMIC_RANGE_COMPRESSION),
    EFFECT(FAR_FIELD_BEAMFORMING),
    EFFECT(DEEP_NOISE_SUPPRESSION),
    SUBTYPE(PCM),
    SUBTYPE(IEEE_FLOAT),
    {FormatSubtype(WAVE_FORMAT_UNKNOWN), L"WAVEFORMATEX"},
    SUBTYPE(DRM),
    SUBTYPE(ALAW),
    SUBTYPE(MULAW),
    SUBTYPE(ADPCM),
};

// The names of consecutive values, with blanks between them.
struct NameRun {
  // The value of the first name; each name after it stands for the next higher value.
  uint32_t first;
  // Exactly one blank between names. A second one would count as an empty name and shift all that
  // follow by one. A gap in the values needs a new run.
  const wchar_t* names;
};
// The filler value at the end of three of the Media Foundation enumerations below, far from their
// other values and so a run of its own.
constexpr NameRun kForceDword = {0x7FFFFFFF, L"ForceDWORD"};

// Tries the runs in order and counts up name by name. For 0x10000002 in MftMessageTypeToString,
// the first run ends at 4 without a match; the second starts at 0x10000000, and its third name,
// END_OF_STREAM, is returned.
std::wstring NameOf(uint32_t value, std::initializer_list<NameRun> runs) {
  for (const NameRun& run : runs) {
    std::wstring_view rest = run.names;
    for (uint32_t named = run.first; !rest.empty(); ++named) {
      // At the last name find() gives npos, and substr() then takes all that is left.
      const std::wstring_view name = rest.substr(0, rest.find(L' '));
      if (named == value) return std::wstring(name);
      // The last name has no blank after it, and remove_prefix must not go past the end: for
      // "MARKER" the minimum is 6, not 7, which empties `rest` and ends the loop.
      rest.remove_prefix(std::min(name.size() + 1, rest.size()));
    }
  }
  // Signed, so a large unknown value appears as negative: 0xFFFFFFFE is written as -2.
  return std::to_wstring(static_cast<int32_t>(value));
}

}  // namespace

std::wstring GuidToName(GUID guid) {
  for (const NamedGuid& known : kNamedGuids) {
    if (known.guid == guid) return known.name;
  }
  return GuidToString(guid);
}

// A value of 2 gives ENDPOINT_PROPERTY_CHANGE, the one type on which CApoBase::HandleNotification
// acts.
std::wstring ApoNotificationTypeToString(uint32_t value) {
  return NameOf(value,
                {{0, L"NONE ENDPOINT_VOLUME ENDPOINT_PROPERTY_CHANGE SYSTEM_EFFECTS_PROPERTY_CHANGE"}});
}

std::wstring PropertyStoreTypeToString(uint32_t value) {
  return NameOf(value, {{0, L"DEFAULT USER VOLATILE ENUM_COUNT"}});
}

// The first run reaches 115, B4G4R4A4_UNORM. Values in the gaps between the runs, such as 116 to
// 129, come out as numbers. A name inserted or left out in the long string would mislabel every
// format after it.
std::wstring DxgiFormatToString(uint32_t value) {
  return NameOf(value,
                {{0,
                  L"UNKNOWN R32G32B32A32_TYPELESS R32G32B32A32_FLOAT R32G32B32A32_UINT R32G32B32A32_SINT "
                  L"R32G32B32_TYPELESS R32G32B32_FLOAT R32G32B32_UINT R32G32B32_SINT R16G16B16A16_TYPELESS "
                  L"R16G16B16A16_FLOAT R16G16B16A16_UNORM R16G16B16A16_UINT R16G16B16A16_SNORM "
                  L"R16G16B16A16_SINT R32G32_TYPELESS R32G32_FLOAT R32G32_UINT R32G32_SINT R32G8X24_TYPELESS "
                  L"D32_FLOAT_S8X24_UINT R32_FLOAT_X8X24_TYPELESS X32_TYPELESS_G8X24_UINT "
                  L"R10G10B10A2_TYPELESS R10G10B10A2_UNORM R10G10B10A2_UINT R11G11B10_FLOAT "
                  L"R8G8B8A8_TYPELESS R8G8B8A8_UNORM R8G8B8A8_UNORM_SRGB R8G8B8A8_UINT R8G8B8A8_SNORM "
                  L"R8G8B8A8_SINT R16G16_TYPELESS R16G16_FLOAT R16G16_UNORM R16G16_UINT R16G16_SNORM "
                  L"R16G16_SINT R32_TYPELESS D32_FLOAT R32_FLOAT R32_UINT R32_SINT R24G8_TYPELESS "
                  L"D24_UNORM_S8_UINT R24_UNORM_X8_TYPELESS X24_TYPELESS_G8_UINT R8G8_TYPELESS R8G8_UNORM "
                  L"R8G8_UINT R8G8_SNORM R8G8_SINT R16_TYPELESS R16_FLOAT D16_UNORM R16_UNORM R16_UINT "
                  L"R16_SNORM R16_SINT R8_TYPELESS R8_UNORM R8_UINT R8_SNORM R8_SINT A8_UNORM R1_UNORM "
                  L"R9G9B9E5_SHAREDEXP R8G8_B8G8_UNORM G8R8_G8B8_UNORM BC1_TYPELESS BC1_UNORM BC1_UNORM_SRGB "
                  L"BC2_TYPELESS BC2_UNORM BC2_UNORM_SRGB BC3_TYPELESS BC3_UNORM BC3_UNORM_SRGB BC4_TYPELESS "
                  L"BC4_UNORM BC4_SNORM BC5_TYPELESS BC5_UNORM BC5_SNORM B5G6R5_UNORM B5G5R5A1_UNORM "
                  L"B8G8R8A8_UNORM B8G8R8X8_UNORM R10G10B10_XR_BIAS_A2_UNORM B8G8R8A8_TYPELESS "
                  L"B8G8R8A8_UNORM_SRGB B8G8R8X8_TYPELESS B8G8R8X8_UNORM_SRGB BC6H_TYPELESS BC6H_UF16 "
                  L"BC6H_SF16 BC7_TYPELESS BC7_UNORM BC7_UNORM_SRGB AYUV Y410 Y416 NV12 P010 P016 420_OPAQUE "
                  L"YUY2 Y210 Y216 NV11 AI44 IA44 P8 A8P8 B4G4R4A4_UNORM"},
                 {130, L"P208 V208 V408"},
                 {189, L"SAMPLER_FEEDBACK_MIN_MIP_OPAQUE SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE"},
                 {0xFFFFFFFF, L"FORCE_UINT"}});
}

std::wstring MfNominalRangeToString(uint32_t value) {
  return NameOf(value, {{0, L"Unknown 0_255 16_235 48_208 64_127 Last"}, kForceDword});
}

// Three runs, as the messages lie in three separate ranges. A value just past one of them, such as
// 5, comes out as a number.
std::wstring MftMessageTypeToString(uint32_t value) {
  return NameOf(value, {{0, L"FLUSH DRAIN SET_D3D_MANAGER DROP_SAMPLES TICK"},
                        {0x10000000,
                         L"BEGIN_STREAMING END_STREAMING END_OF_STREAM START_OF_STREAM RELEASE_RESOURCES "
                         L"REACQUIRE_RESOURCES EVENT SET_OUTPUT_STREAM_STATE FLUSH_OUTPUT_STREAM"},
                        {0x20000000, L"MARKER"}});
}

// "reserved" must stay in the list although it names nothing useful: it holds the place of 1, so
// that BT709 falls on 2 and BT2020 on 9.
std::wstring MfVideoPrimariesToString(uint32_t value) {
  return NameOf(value,
                {{0,
                  L"Unknown reserved BT709 BT470_2_SysM BT470_2_SysBG SMPTE170M SMPTE240M EBU3213 SMPTE_C "
                  L"BT2020 XYZ DCI_P3 ACES Last"},
                 kForceDword});
}

// Some names are digits themselves, so the text is not the value: 4 gives "22", and so does an
// unnamed 22, which falls through to the decimal form.
std::wstring MfVideoTransferFunctionToString(uint32_t value) {
  return NameOf(value,
                {{0,
                  L"Unknown 10 18 20 22 709 240M sRGB 28 Log_100 Log_316 709_sym 2020_const 2020 26 2084 HLG "
                  L"10_rel Last"},
                 kForceDword});
}
