/*
 * Checks the text that log lines show for GUIDs and Windows enumeration values: known ones get a
 * short name without the common prefix, and unknown ones are written out as a GUID or a number.
 */
#include "apo/object/log_names.h"

#include <gtest/gtest.h>

#include <dxgiformat.h>
#include <mfobjects.h>
#include <mftransform.h>

namespace {

TEST(LogNames, NamesKnownGuidsAndSpellsOutTheRest) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"{9E90EA20-B493-4FD1-A1A8-7E1361A956CF}", L"RAW"},
      {L"{9CF2A70B-F377-403B-BD6B-360863E0355C}", L"NOTIFICATION"},
      {L"{6F64ADC3-8211-11E2-8C70-2C27D7F001FA}", L"EQUALIZER"},
      {L"{6F64ADD0-8211-11E2-8C70-2C27D7F001FA}", L"DEEP_NOISE_SUPPRESSION"},
      {L"{00000003-0000-0010-8000-00AA00389B71}", L"IEEE_FLOAT"},
      {L"{C18E2F7E-933D-4965-B7D1-1EEF228D2AF4}", L"{C18E2F7E-933D-4965-B7D1-1EEF228D2AF4}"},
  };
  for (const auto& [text, name] : cases) {
    GUID guid;
    ASSERT_EQ(IIDFromString(text, &guid), S_OK);
    // The last GUID has no name, so the same braced text has to come back that it was parsed from.
    EXPECT_EQ(GuidToName(guid), name);
  }
}

// The names are listed by position, so the last of a run shows a slip anywhere in it.
TEST(LogNames, NamesEnumerationsAsWindowsNumbersThem) {
  EXPECT_EQ(DxgiFormatToString(DXGI_FORMAT_B4G4R4A4_UNORM), L"B4G4R4A4_UNORM");
  EXPECT_EQ(DxgiFormatToString(DXGI_FORMAT_V408), L"V408");
  EXPECT_EQ(DxgiFormatToString(DXGI_FORMAT_FORCE_UINT), L"FORCE_UINT");
  // 116 lies in the gap between B4G4R4A4_UNORM (115) and V408 (132), so the number itself is
  // printed.
  EXPECT_EQ(DxgiFormatToString(116), L"116");
  EXPECT_EQ(MfNominalRangeToString(MFNominalRange_ForceDWORD), L"ForceDWORD");
  EXPECT_EQ(MfVideoPrimariesToString(MFVideoPrimaries_ACES), L"ACES");
  EXPECT_EQ(MfVideoTransferFunctionToString(MFVideoTransFunc_10_rel), L"10_rel");
  EXPECT_EQ(MftMessageTypeToString(MFT_MESSAGE_NOTIFY_START_OF_STREAM), L"START_OF_STREAM");
  EXPECT_EQ(PropertyStoreTypeToString(2), L"VOLATILE");
  // Unknown values print as signed: 0xFFFFFFFE is -2.
  EXPECT_EQ(ApoNotificationTypeToString(0xFFFFFFFE), L"-2");
}

}  // namespace
