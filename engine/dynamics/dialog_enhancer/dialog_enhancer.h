// Makes speech easier to follow: raises it where it stands out of its background, and lowers the channel
// groups that compete with it. The dialog is expected in the first group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/core/base/band_buffer.h"

namespace mivo {

struct dialog_enhancer_s;

struct dialog_enhancer_settings_s {
  uint32_t amount;                // 0..16
  float ducking;                  // 0..1
  std::optional<float> steering;  // 0..1: how likely speech is; without it the enhancer judges by itself
  float level_offset;             // level130: the gain that the leveler will add
};

size_t dialog_enhancer_size();
dialog_enhancer_s* dialog_enhancer_init(uint32_t base_rate, void* memory);
void dialog_enhancer_reset(dialog_enhancer_s* enhancer);

// Adds the gains of one to three channel groups to `gains` and `levels`, and the first group's to `display`
// (db16). With no amount and no ducking it only listens.
void dialog_enhancer_process(dialog_enhancer_s* enhancer, const dialog_enhancer_settings_s& settings,
                             mivo_vr_band_levels_s* levels, mivo_vr_band_gains_s* gains, int32_t* display);

}  // namespace mivo
