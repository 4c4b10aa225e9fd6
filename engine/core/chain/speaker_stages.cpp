#include "engine/core/chain/speaker_stages.h"

#include <utility>

#include "engine/spatial/speakers/virtualizer.h"

namespace mivo {

size_t speaker_stages_scratch_size(const mivo_vr_init_info_s& info) {
  if (!path_has_renderers(info.path_mode)) return 0;
  return std::max(virtualizer_scratch_size(), crosstalk_canceller_scratch_size());
}

void reset_idle_virtualizers(block_s& block) {
  const bool active = block.paths.stereo_speakers || block.paths.three_pair || block.paths.advanced;
  const bool was_active = std::exchange(block.state.chain.virtualizer_active, active);
  if (active || !was_active) return;
  virtualizer_init(block.state.modules.virtualizer, block.rate.listening_area, block.rate.base_rate);
}

}  // namespace mivo
