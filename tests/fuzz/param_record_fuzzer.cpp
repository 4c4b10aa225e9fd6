// The records that other processes send, and each decoder of their fields.
#include "apo/portable/real_time_params.h"
#include "tests/fuzz/fuzzer.h"

namespace fuzz {
namespace {

using namespace ParamRecordDecoder;

// Gives each decoder a reader of its own, at the first byte. The outcome is ignored, since any
// bytes may be refused; what counts is that decoding ends without a crash.
template <typename Field>
void decode(Bytes bytes, bool (*decoder)(ByteReader&, Field&)) {
  ByteReader reader(bytes);
  Field field{};
  decoder(reader, field);
}

// Drops the extra `ok` argument, so that the decoder fits the signature `decode` expects.
bool decode_dual_array(ByteReader& reader, std::optional<DualU32Array>& out) {
  bool ok = true;
  return DecodeOptionalDualU32Array(reader, out, ok);
}

}  // namespace

void run(Bytes bytes) {
  ParamRecord1 record;
  DecodeParamRecord1(bytes, record);

  RealTimeParamsData eyes;
  if (DecodeRealTimeParams(bytes, eyes) == DecodeResult::kValid && eyes.present) {
    require(eyes.count == kEyeCoordinateCount, "a position has six coordinates");
  }

  // The fold calls `decode` once per decoder, and each call deduces its field type from that
  // decoder's signature.
  [&](auto... decoders) {
    (decode(bytes, decoders), ...);
  }(DecodeOptionalU32, DecodeOptionalBool, DecodeOptionalU32x8, DecodeOptionalBoolx8, DecodeOptionalU32Array,
    decode_dual_array, DecodeOptionalBlobPair, DecodeLengthPrefixedBytes, DecodeParamSubRecordA,
    DecodeParamSubRecordB, DecodeParamSubRecordC, DecodeParamSubRecordD, DecodeParamSubRecordE,
    DecodeParamSubRecordF, DecodeParamSubRecordG);
}

}  // namespace fuzz
