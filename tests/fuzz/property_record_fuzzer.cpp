// The blobs of record-valued properties, handed on to the engine as the wrapper hands them on.
#include "apo/portable/property_records.h"
#include "tests/fuzz/fuzzer.h"
#include "tests/support/engine_rig.h"

namespace fuzz {

void run(Bytes bytes) {
  // Shared by all inputs, so settings made by earlier ones are still in place.
  static test::Engine engine;

  // Nine rows: row 0 for the bands, rows 1 to 8 for one channel each.
  const BandRecord bands = DecodeBandRecord(bytes, 9);
  if (bands.CoversAllBands() && bands.Signed(0)) {
    // Only eight of the ten entries are filled; the last two stay null.
    const int32_t* gains[10] = {};
    for (size_t channel = 0; channel < 8; ++channel) gains[channel] = bands.Signed(1 + channel);
    mivo_vr_audio_optimizer_bands_set(engine, bands.bandCount, bands.Unsigned(0), gains);
    if (gains[0]) mivo_vr_graphic_equalizer_bands_set(engine, bands.bandCount, bands.Unsigned(0), gains[0]);
    // gains[2] is row 3, so this test also covers the unsigned reading of that row below.
    if (gains[0] && gains[1] && gains[2]) {
      mivo_vr_regulator_tuning_set(engine, bands.bandCount, bands.Unsigned(0), gains[0], gains[1],
                                   bands.Unsigned(3));
    }
  }

  // Matrix elements have four bytes each.
  require(DecodeOutputModeRecord(bytes).matrix.size() * 4 <= bytes.size(), "the matrix comes from the blob");

  if (const std::optional<WordArray> values = DecodeArrayRecord(bytes)) {
    mivo_dynamic_speaker_optimization_speaker_interval_set(engine, static_cast<uint32_t>(values->size()),
                                                           DataOrNull(*values));
  }
}

}  // namespace fuzz
