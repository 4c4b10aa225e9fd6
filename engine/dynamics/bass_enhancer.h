// A low shelf as band gains, for the speaker output chain to add.
#pragma once

#include <cstdint>

#include "engine/core/base/geometry.h"
#include "engine/core/base/level_math.h"
#include "engine/core/base/param.h"

namespace mivo {

struct bass_enhancer_params_s {
  Param<bool> enable;
  Param<int32_t> boost = db16_from_db(12);  // db16
  Param<uint32_t> cutoff_hz = 200;
  Param<int32_t> width = 16;  // of the slope below the cutoff, in 1/16 octave

  const uint32_t* band_centres = nullptr;
  uint32_t band_count = 0;
  PerBand<float> gains{};  // level130
};

void bass_enhancer_params_init(bass_enhancer_params_s* params, const uint32_t* band_centres,
                               uint32_t band_count);
void bass_enhancer_params_commit(bass_enhancer_params_s* params);

}  // namespace mivo
