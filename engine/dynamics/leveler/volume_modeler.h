// The volume modeler turns the volume down in loudness, not in level, so that bass and quiet detail stay as
// audible as they were at full volume.
#pragma once

namespace mivo {

// The change in loudness that a level130 change of volume makes to a typical programme. -1 mutes.
float volume_modeler_map(float volume);

}  // namespace mivo
