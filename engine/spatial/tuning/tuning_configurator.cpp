/*
 * Sizes and loads tuning data, which is either a packed image or a tagged payload in pieces. The
 * query reports the memory needed; the load then repeats the whole check on the data before
 * converting it into that memory. The two functions at the end are the C entries and forward to
 * the ones above them.
 */
#include "engine/spatial/tuning/tuning_configurator.h"

#include "engine/spatial/tuning/tuning_image.h"
#include "engine/spatial/tuning/tuning_reader.h"
#include "engine/spatial/tuning/tuning_tables.h"

namespace mivo {
namespace {

bool count_is_valid(const tuning_payload& pieces) {
  return pieces.count >= 1 && pieces.count <= kMaxTuningPieces;
}

// Reads index 0, so the count must have been checked first.
Words first_piece(const tuning_payload& pieces) { return {pieces.bytes[0], pieces.sizes[0]}; }

}  // namespace

tuning_result_e tuning_configurator_query(const tuning_payload& pieces, uint64_t* bytes,
                                          delay_bank_config_s* config) {
  *bytes = 0;
  if (!count_is_valid(pieces)) return kTuningInvalid;
  if (uint64_t need; tuning_image_check(first_piece(pieces), &need, config) == kTuningValid) {
    if (pieces.count != 1) return kTuningInvalid;
    *bytes = need;
    return kTuningValid;
  }

  tuning_reader_s reader = tuning_reader_open(pieces);
  tuning_header_s header;
  const tuning_result_e result = tuning_reader_validate(reader, &header, config);
  // Unknown records do not prevent a load, so that result gets a size as well.
  if (result != kTuningInvalid) *bytes = tuning_tables_size(header);
  return result;
}

tuning_result_e tuning_configurator_run(const tuning_payload& pieces, uint32_t requested_rate, void* memory,
                                        loaded_tuning_s* loaded) {
  *loaded = {};
  if (!count_is_valid(pieces) || !memory) return kTuningInvalid;
  // The memory was sized for the image, so an image that fails now is not tried as a payload.
  if (uint64_t need; tuning_image_check(first_piece(pieces), &need) == kTuningValid)
    return pieces.count == 1 ? tuning_image_unpack(first_piece(pieces), requested_rate, memory, loaded)
                             : kTuningInvalid;

  tuning_reader_s reader = tuning_reader_open(pieces);
  tuning_header_s header;
  const tuning_result_e result = tuning_reader_validate(reader, &header);
  // The header has no values until the reader fills it, so the result is tested before any of its
  // fields.
  if (result == kTuningInvalid || header.components == 0 ||
      !tuning_serves_rate(header.sample_rate, requested_rate))
    return kTuningInvalid;
  *loaded = tuning_tables_convert(reader.fields, header, memory);
  return result;
}

}  // namespace mivo

uint32_t mivo_tuning_configurator_query_memory(const void* const* pieces, const uint64_t* sizes,
                                               uint32_t count, uint64_t* bytes) {
  return mivo::tuning_configurator_query({pieces, sizes, count}, bytes);
}

uint32_t mivo_tuning_configurator_load(const void* const* pieces, const uint64_t* sizes, uint32_t count,
                                       source_renderer_tuning_s** source_renderer,
                                       delay_bank_tuning_s** delay_bank, void* memory, uint32_t* version,
                                       uint32_t* second_version) {
  mivo::loaded_tuning_s loaded{};
  // Both tuning outputs are required, and nothing is loaded if either is null; the two versions
  // are optional. The rate of 0 accepts data for any rate.
  const mivo::tuning_result_e result =
      source_renderer && delay_bank
          ? mivo::tuning_configurator_run({pieces, sizes, count}, 0, memory, &loaded)
          : mivo::kTuningInvalid;
  // Written on failure too, when loaded is all zero, so the caller gets null pointers instead of
  // stale ones.
  if (source_renderer) *source_renderer = loaded.source_renderer;
  if (delay_bank) *delay_bank = loaded.delay_bank;
  if (version) *version = loaded.version;
  if (second_version) *second_version = loaded.second_version;
  return result;
}
