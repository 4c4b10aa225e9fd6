// The two tuning entries of the public interface, with the arguments that it leaves out. The first piece is
// tried as an image, which must then be the only one; otherwise the pieces are a payload.
#pragma once

#include <cstdint>

#include "engine/spatial/tuning/tuning_reader.h"

namespace mivo {

// `bytes` is 0 for invalid data.
tuning_result_e tuning_configurator_query(const tuning_payload& pieces, uint64_t* bytes,
                                          delay_bank_config_s* config = nullptr);

// `memory` holds what the query asked for; a `requested_rate` of 0 stands for any. Besides what the query
// refuses, data without a head model or for another rate is invalid. `loaded` is then all zero.
tuning_result_e tuning_configurator_run(const tuning_payload& pieces, uint32_t requested_rate, void* memory,
                                        loaded_tuning_s* loaded);

}  // namespace mivo
