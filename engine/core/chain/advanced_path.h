// Output mode 15. Each of the five pairs of the extended bed is rendered to two ears in its own place, the
// custom matrix folds them onto the device's speakers, and the speaker optimisation cancels their crosstalk.
// The centre and the LFE go around all of it.
#pragma once

#include <cstddef>

#include "engine/core/base/memory.h"
#include "engine/core/chain/block.h"

namespace mivo {

void carve_advanced_virtualizer(Carver& carver, const mivo_vr_init_info_s& info,
                                const mivo_vr_rate_config_s& rate, modules_s& modules);
size_t advanced_path_scratch_size();

// Forgets all that it has heard.
void reset_advanced_virtualizer(const modules_s& modules);

// Before the custom matrix, and after it.
void render_advanced_bed(block_s& block);
void close_advanced_path(block_s& block);

}  // namespace mivo
