#include "apo/portable/real_time_params.h"

DecodeResult ParamRecordDecoder::DecodeRealTimeParams(std::span<const uint8_t> payload,
                                                      RealTimeParamsData& out) {
  ByteReader reader(payload);
  bool present = false;
  if (!reader.Read(present)) return DecodeResult::kInvalid;
  if (present &&
      !(reader.Read(out.count) && out.count == kEyeCoordinateCount && reader.Read(out.coordinates))) {
    return DecodeResult::kInvalid;
  }
  out.present = present;
  return DecodeResult::kValid;
}
