// An engine with every module at work, and audio that gives each of them something to do.
#pragma once

#include "tests/support/engine_rig.h"

namespace test {

// Three seconds, whole blocks at every rate: a chord and a voice-like band that all channels share, over
// noise of each channel's own, at a level that swells and falls.
const Audio& programme(uint32_t channels, uint32_t rate = 48000);

// Adds the classifier and harmonic bass.
mivo_vr_init_info_s with_every_module(mivo_vr_init_info_s info);

inline constexpr uint32_t kFullestObjects = 6;

// Every module, the speakers' tuning, objects and a mapped pair.
mivo_vr_init_info_s fullest_info(uint32_t rate, bool extended_bed, uint32_t path_mode = 0);

// The output modes that such an engine serves.
std::vector<uint32_t> served_modes(const mivo_vr_init_info_s& info);

// The leveler, ieq and dialog enhancer, steered by the classifier; the graphic equalizer and the regulator.
void enable_dynamics(Engine& engine);

// Those, and the volume modeler, the height filter and all that works on the bass.
void enable_every_module(Engine& engine);

// As Engine::set_mode, with a matrix onto `outputs` speakers for the mode that needs one.
void set_any_mode(Engine& engine, uint32_t mode, uint32_t outputs = 4);

}  // namespace test
